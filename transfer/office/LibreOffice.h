#pragma once
// A private LibreOffice: its own headless soffice process with its own profile
// in a temporary folder and its own pipe, reached through UNO. It never attaches
// to an office the user runs, and its destructor ends exactly the process it
// started.

#include "transfer/office/OfficeDocuments.h"

#include <memory>

class TLibreOffice : public IOfficeBackend {
public:
    // How long a starting office may take to answer when the caller names no limit.
    static inline int StartLimitMs = 60000;

    // Starts and connects; throws the cause when LibreOffice is missing, ends
    // during start-up or does not answer within TimeoutMs.
    explicit TLibreOffice(int TimeoutMs = StartLimitMs);
    ~TLibreOffice() override;

    std::unique_ptr<IOfficeSpreadsheet> OpenSpreadsheet(const QString &FileName) override;
    std::unique_ptr<IOfficeSpreadsheet> NewSpreadsheet() override;
    std::unique_ptr<IOfficeTextDocument> OpenTextDocument(const QString &FileName) override;
    std::unique_ptr<IOfficeTextDocument> NewTextDocument() override;
    bool Alive() override;

    // The soffice process (0 once it has ended).
    qint64 Pid() const;
    // Milliseconds from the launch until the office answered.
    qint64 StartMs() const;

    struct TState;

private:
    std::unique_ptr<TState> F;
};

// The file URL of a local path, every character that needs it escaped.
QString OfficeFileUrl(const QString &FileName);
