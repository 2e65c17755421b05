#pragma once
// A date edit: day/month/year typed through a regular-expression date mask (the slashes are
// inserted as the digits come), no time part, and an empty state. An invalid date is
// rejected on leaving with the error text "Data Inválida!" and the edit keeps the focus.

#include "platform/widgets/MaskedEdit.h"

#include <QDate>

namespace kavim::widgets {

class DateEdit : public MaskedEdit {
    Q_OBJECT
public:
    static constexpr const char *kFormat = "dd/MM/yyyy";

    explicit DateEdit(QWidget *parent = nullptr);

    // The date shown; a null date when the edit is empty or its text is no valid date.
    QDate date() const;
    // A null date empties the edit.
    void setDate(const QDate &date);
    bool isEmpty() const { return text().isEmpty(); }

    // Whether the slash key may be typed (the digits alone suffice; some windows allow it).
    void setSlashKeyAllowed(bool allowed) { m_slashAllowed = allowed; }

protected:
    bool isValueValid(const QString &text, QString &errorText) const override;
    bool refusesKey(const QKeyEvent &event) const override;

private:
    bool m_slashAllowed = true;
};

} // namespace kavim::widgets
