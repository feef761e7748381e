/*
 * Gives widget code its conversions between QString and 8-bit Windows-1252 by passing through to
 * the gfx converters. Text of unknown encoding is first decoded by diag::StoredTextOf. Line edits
 * can get a validator that refuses input Windows-1252 cannot represent.
 */
#include "platform/text1252.h"

#include "diagnostics/codepage.h"
#include "gfx/text1252.h"

#include <QLineEdit>
#include <QValidator>

namespace kvr::platform {

namespace {

class Cp1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    // Returning Invalid makes Qt refuse the edit that produced this text, so a typed or pasted
    // character outside the code page never reaches the field.
    State validate(QString& Input, int&) const override { return gfx::holdsInCp1252(Input) ? Acceptable : Invalid; }
};

} // namespace

QString fromCp1252(std::string_view text)
{
    return gfx::fromCp1252(text);
}

std::string toCp1252(const QString& text)
{
    return gfx::toCp1252(text);
}

QString fromOutside(std::string_view text)
{
    return gfx::fromCp1252(diag::StoredTextOf(text));
}

std::string TextForPeople(const QString& text)
{
    return diag::TextForPeople({}) + text.toStdString();
}

void RefuseBeyondCp1252(QLineEdit* Edit)
{
    // An edit that already has a validator keeps it. The new one is a child of the edit, so Qt
    // deletes it with the edit.
    if (Edit != nullptr && Edit->validator() == nullptr)
        Edit->setValidator(new Cp1252Validator(Edit));
}

} // namespace kvr::platform
