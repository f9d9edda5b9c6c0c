#pragma once

#include "ConnectionBuilder.h"
#include "KxOKCancelFormBase.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace orl::workbench {

class TKeywordGrid;

// The connection-string builder: a driver or data source, its usual keywords as
// labelled fields, the string's other keywords in a table, a preview with the password
// masked, and a button that tries the connection.
class TfrmConnection : public framework::TKxOKCancelForm {
    Q_OBJECT
public:
    explicit TfrmConnection(QWidget* owner = nullptr);

    // Selects the target the string names (adding it when the driver manager does not
    // list it), fills the fields from its keywords and puts the rest in the table.
    void LoadConnectionString(const QString& text);
    // The string the dialog composes: Driver= or DSN=, the filled fields, then the other
    // keywords in their order; empty values are left out.
    QString ConnectionString() const;

    // The entry of the target list naming `name` as a driver or a data source; -1 when
    // there is none.
    int FindTargetItem(const QString& name, db::ConnectionTarget::Kind kind) const;
    // The field of one of the chosen target's keywords, nullptr when it has none.
    QLineEdit* FieldEdit(const QString& key) const;

    QLabel* lblTarget = nullptr;
    QComboBox* cbxTarget = nullptr;
    framework::TKxSpeedButton* btnBrowse = nullptr;
    QLabel* lblOther = nullptr;
    QTableWidget* grdOther = nullptr;
    framework::TKxSpeedButton* btnAddOther = nullptr;
    framework::TKxSpeedButton* btnRemoveOther = nullptr;
    QLabel* lblPreview = nullptr;
    QPlainTextEdit* mmoPreview = nullptr;
    framework::TKxSpeedButton* btnTest = nullptr;

private:
    struct KeywordRow {
        db::KeywordField field;
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
    };

    void CreateTargetList();
    void CreateOtherKeywords();
    void CreatePreview();
    void CreateKeywordRow();
    void ListTargets();
    void AddTargetItem(const db::ConnectionTarget& target, bool installed);
    const db::ConnectionTarget* CurrentTarget() const;
    void ShowKeywords(const std::vector<db::KeywordField>& fields,
                      const std::vector<QString>& values);
    void ShowKeywordRow(KeywordRow& row, const db::KeywordField& field, const QString& value,
                        bool browse);
    bool IsFileDatabase() const;
    void RememberFieldValues();
    void FillOtherKeywords(const std::vector<db::ConnectionAttribute>& attributes);
    std::vector<db::ConnectionAttribute> OtherKeywords() const;
    std::string ComposedString() const;
    void UpdatePreview();

    void cbxTargetChange(int item);
    void btnBrowseClick();
    void btnAddOtherClick();
    void btnRemoveOtherClick();
    void btnTestClick();

    std::vector<db::ConnectionTarget> targets_;
    std::vector<KeywordRow> rows_;
    std::size_t shownRows_ = 0;
    TKeywordGrid* keywordGrid_ = nullptr;
    // What the user typed into fields of targets chosen before, by keyword, so that
    // going back to a target gives them back; a field left at its default is not kept,
    // so the next target's default shows instead.
    std::map<std::string, QString> remembered_;
};

// Shows the builder over `owner` on a new string; the composed string on OK, nullopt
// when the dialog is cancelled or closed or OK leaves the string empty.
std::optional<QString> PromptNew(QWidget* owner);

// Shows the builder on `connectionString`; on OK replaces it with the edited string and
// gives true; otherwise leaves it as it was and gives false.
bool PromptEdit(QWidget* owner, QString& connectionString);

} // namespace orl::workbench
