/*
 * ControlCode turns a Ctrl+letter press into its control-character code, and StatementTemplate
 * turns that code, with the selected table, fields and text, into what goes into the statement
 * box: a fragment replacing the selection, or a whole statement.
 */
#include "StatementTemplates.h"

namespace orl::workbench {
namespace {

// The field list with each "," replaced by `separator`, then "=" appended.
QString Assignments(QString fields, const QString& separator) {
    // With fields "a,b" and separator "= And ", this gives "a= And b=", so each field ends with
    // its own "=".
    return fields.replace(u',', separator) + u'=';
}

} // namespace

int ControlCode(int key, Qt::KeyboardModifiers modifiers) {
    // Ctrl must be held, and adding Alt or Meta to it gives 0.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return 0;
    // Qt's key codes for A to Z are consecutive, so Key_C gives 3.
    return key >= Qt::Key_A && key <= Qt::Key_Z ? key - Qt::Key_A + 1 : 0;
}

std::optional<TemplateText> StatementTemplate(int code, const QString& table, const QString& fields,
                                              const QString& selection) {
    switch (code) {
    case 2: // Ctrl+B
        return TemplateText{u'[' + selection + u']', false};
    case 20: // Ctrl+T
        return TemplateText{table, false};
    case 6: // Ctrl+F
        return TemplateText{fields, false};
    case 23: // Ctrl+W
        return TemplateText{
            QStringLiteral("Where ") + Assignments(fields, QStringLiteral("= And ")), false};
    case 19: // Ctrl+S
        return TemplateText{QStringLiteral("Select %1 From %2")
                                .arg(fields.isEmpty() ? QStringLiteral("*") : fields, table),
                            true};
    case 9: // Ctrl+I
        // The field list is put in both parentheses.
        return TemplateText{QStringLiteral("Insert %1(%2) Value(%3)").arg(table, fields, fields),
                            true};
    case 21: // Ctrl+U
        return TemplateText{QStringLiteral("Update %1 Set %2")
                                .arg(table, Assignments(fields, QStringLiteral("=, "))),
                            true};
    case 4: // Ctrl+D
        return TemplateText{QStringLiteral("Delete From %1 Where %2")
                                .arg(table, Assignments(fields, QStringLiteral("= And "))),
                            true};
    default:
        return std::nullopt;
    }
}

} // namespace orl::workbench
