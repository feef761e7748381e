/*
 * Creates bare dialog windows with a title, system menu and close button from a PlainFormSpec.
 */
#include "app/plainforms.h"

#include "platform/text1252.h"

namespace kvr::app {

TPlainForm::TPlainForm(const char* ClassName, const char* Caption, QWidget* Parent)
    : QDialog(Parent), FClassName(ClassName)
{
    // Drops ClassName's first character, so it must hold at least one; both strings are read as
    // code page 1252.
    setObjectName(platform::fromCp1252(ClassName + 1));
    setWindowTitle(platform::fromCp1252(Caption));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(400, 300);
}

TPlainForm* MakePlainForm(const PlainFormSpec& Spec, QWidget* Parent)
{
    return new TPlainForm(Spec.ClassName, Spec.Caption, Parent);
}

} // namespace kvr::app
