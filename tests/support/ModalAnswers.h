#pragma once

#include "KxApplication.h"

#include <QWidget>

#include <exception>
#include <functional>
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
