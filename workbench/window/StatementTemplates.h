#pragma once

#include <QString>

#include <optional>

namespace orl::workbench {

// What a template key writes into the statement box.
struct TemplateText {
    QString text;
    bool wholeText = false; // replaces the box's text; otherwise its selection
};

// The control-character code of a key pressed with Ctrl (Ctrl+A is 1 ... Ctrl+Z 26),
// or 0 for any other key.
int ControlCode(int key, Qt::KeyboardModifiers modifiers);

// The template for `code` from the selected table, the selected fields joined by ","
// in list order, and the box's selected text; nullopt for codes that are no template.
std::optional<TemplateText> StatementTemplate(int code, const QString& table, const QString& fields,
                                              const QString& selection);

} // namespace orl::workbench
