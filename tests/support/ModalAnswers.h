#pragma once

#include "KxApplication.h"
#include "KxDialogFormBase.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Answers message boxes and modal dialogs for a test, keeping what they showed.
class ModalAnswers : public orl::framework::ModalResponder {
public:
    ModalAnswers() { orl::framework::TKxApplication::SetModalResponder(this); }
    ~ModalAnswers() override { orl::framework::TKxApplication::SetModalResponder(nullptr); }

    int AnswerMessageBox(const orl::framework::MessageBoxRequest& request) override {
        boxes.push_back(request);
        // A box shown from a catch block: an exception came that far.
        shownWhileCatching.push_back(std::current_exception() != nullptr);
        return answer;
    }
    void DialogShown(QWidget* dialog) override {
        if (onDialog)
            onDialog(dialog);
    }

    std::vector<orl::framework::MessageBoxRequest> boxes;
    std::vector<bool> shownWhileCatching;
    int answer = orl::framework::id::OK;
    std::function<void(QWidget*)> onDialog;
};

// What a dialog the test leaves open is closed with: no button gives it.
inline constexpr int kNoAnswer = 99;

// Runs `action` on the next dialog shown, once its modal loop runs and it is the active
// window. A dialog the action leaves open fails the test and is closed with kNoAnswer
// instead of waiting forever.
template <class Form> void WhenShown(ModalAnswers& answers, std::function<void(Form*)> action) {
    answers.onDialog = [action](QWidget* dialog) {
        auto* form = static_cast<Form*>(dialog);
        QTimer::singleShot(0, form, [form, action] {
            (void)QTest::qWaitForWindowActive(form, 2000);
            action(form);
        });
        QTimer::singleShot(10000, form, [form] {
            if (form->isVisible() && form->ModalResult() == orl::framework::mrNone) {
                ADD_FAILURE() << "the dialog did not answer";
                form->SetModalResult(kNoAnswer);
            }
        });
    };
}
