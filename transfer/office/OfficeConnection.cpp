#include "transfer/office/LibreOffice.h"
#include "transfer/office/OfficeDocuments.h"

namespace {
std::unique_ptr<IOfficeBackend> Office;
TOfficeFactory Factory;
int Starts = 0;
} // namespace

IOfficeBackend &AcquireOffice()
{
    // A kept office that went away is started again rather than failing every later use.
    if (Office && !Office->Alive())
        Office.reset();
    if (!Office) {
        Office = Factory ? Factory() : std::make_unique<TLibreOffice>();
        ++Starts;
    }
    return *Office;
}

void ReleaseOffice(bool KeepRunning) noexcept
{
    if (!KeepRunning)
        ShutdownOffice();
}

void ShutdownOffice() noexcept
{
    Office.reset();
}

void SetOfficeFactory(TOfficeFactory NewFactory)
{
    ShutdownOffice();
    Factory = std::move(NewFactory);
}

int OfficeStarts()
{
    return Starts;
}
