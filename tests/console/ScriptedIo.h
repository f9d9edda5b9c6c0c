#pragma once

// The console's outside world in memory: the user's answers come from a script, and
// everything the console shows is kept as one transcript (prompts included, answers
// not echoed, as through a pipe).

#include "ConsoleIo.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orl::test {

// One line the user types: fixed, or worked out from what the console has shown.
struct Answer {
    Answer(const char* typed) : text(typed) {}
    Answer(std::string typed) : text(std::move(typed)) {}
    Answer(std::function<std::string(const std::string& shown)> worked)
        : fromShown(std::move(worked)) {}

    std::string text;
    std::function<std::string(const std::string&)> fromShown;
};

// Gives the scripted credentials, one reply per connection attempt (nullopt cancels),
// and remembers the user names it was asked with.
class ScriptedLogin : public db::LoginPrompt {
public:
    explicit ScriptedLogin(std::vector<std::optional<db::Credentials>> replies)
        : replies_(replies.begin(), replies.end()) {}

    std::optional<db::Credentials> Ask(const std::string& userName) override {
        askedNames_.push_back(userName);
        if (replies_.empty())
            return std::nullopt;
        std::optional<db::Credentials> reply = replies_.front();
        replies_.pop_front();
        return reply;
    }

    const std::vector<std::string>& AskedNames() const { return askedNames_; }

private:
    std::deque<std::optional<db::Credentials>> replies_;
    std::vector<std::string> askedNames_;
};

class ScriptedIo : public console::ConsoleIo {
public:
    struct Read {
        std::string prompt;
        bool secret;
    };

    explicit ScriptedIo(std::vector<Answer> answers, db::LoginPrompt* login = nullptr,
                        char decimalSeparator = '.')
        : answers_(answers.begin(), answers.end()), login_(login),
          decimalSeparator_(decimalSeparator) {}

    bool ReadLine(std::string_view prompt, std::string& line) override {
        return Next(prompt, false, line);
    }
    bool ReadStatement(std::string_view prompt, std::string& line) override {
        return Next(prompt, false, line);
    }
    bool ReadSecret(std::string_view prompt, std::string& line) override {
        return Next(prompt, true, line);
    }
    void Write(std::string_view text) override { shown_.append(text); }
    void Flush() override { flushed_ = shown_.size(); }
    void DropPendingInput() override { dropsAt_.push_back(shown_.size()); }
    db::LoginPrompt* Login() override { return login_; }
    char DecimalSeparator() const override { return decimalSeparator_; }

    const std::string& Shown() const { return shown_; }
    bool AllFlushed() const { return flushed_ == shown_.size(); }
    std::size_t UnreadAnswers() const { return answers_.size(); }
    const std::vector<Read>& Reads() const { return reads_; }
    // Where in the transcript typed-ahead input was dropped, once per drop.
    const std::vector<std::size_t>& DropsAt() const { return dropsAt_; }

private:
    bool Next(std::string_view prompt, bool secret, std::string& line) {
        shown_.append(prompt);
        reads_.push_back({std::string(prompt), secret});
        if (answers_.empty())
            return false;
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        line = answer.fromShown ? answer.fromShown(shown_) : answer.text;
        return true;
    }

    std::deque<Answer> answers_;
    db::LoginPrompt* login_;
    char decimalSeparator_;
    std::string shown_;
    std::size_t flushed_ = 0;
    std::vector<Read> reads_;
    std::vector<std::size_t> dropsAt_;
};

} // namespace orl::test
