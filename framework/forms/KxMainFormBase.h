#pragma once

#include "KxFormBase.h"

namespace orl::framework {

// The base of a main window: completes the application title from the executable's
// version, takes it as caption, and routes the application-wide hint to ShowStatus.
class TKxMainForm : public TKxForm {
    Q_OBJECT
public:
    explicit TKxMainForm(QWidget* parent = nullptr);

    // The destruction hook; a derived FormDestroy runs its parent's first.
    virtual void FormDestroy() {}
    virtual void ShowStatus(const QString& text) { (void)text; }

    // The file whose version block completes the title (the running program's by
    // default). Tests point it elsewhere.
    static void SetExecutableForTesting(const QString& path);

protected:
    void FormCreate() override;
    void AppEventsHint(const QString& hint);
};

// Applies the title rule to the application title: an empty title becomes the file
// description; a major version other than 0 appends " v%d.%d.%d".
QString TitleWithVersion(const QString& title, const QString& executable);

} // namespace orl::framework
