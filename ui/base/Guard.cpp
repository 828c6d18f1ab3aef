/*
 * Rethrows the current exception to sort it by type: EAbort stays silent, every other type shows a
 * message, and each display call is wrapped so that nothing escapes this noexcept function.
 */
#include "ui/base/Guard.h"

#include <exception>

void ShowCurrentException() noexcept
{
    try {
        throw;
    } catch (const EAbort &) {
    } catch (const Exception &E) {
        try {
            ShowErrorMessage(E.Message());
        } catch (...) {
        }
    } catch (const std::exception &E) {
        try {
            ShowErrorMessage(QString::fromUtf8(E.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            ShowErrorMessage(QStringLiteral("Unknown error"));
        } catch (...) {
        }
    }
}
