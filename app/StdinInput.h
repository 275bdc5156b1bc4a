#pragma once
// Standard input as an entry of the work list, named "-" as coreutils names it. The run cannot
// open it (a stream has no size to read up to), so the entry goes in as a path that fails to open
// and this sink, wrapped around the console's own, reads and hashes standard input in its place.

#include "hashrun/HashRun.h"

namespace tavrin {

// Replaces each "-" among the list's paths by the stand-in; true when there was one.
bool MarkStandardInput(QStringList& paths);

class TStdinSink final : public THashRunSink {
public:
    TStdinSink(THashRunSink& inner, const TReportOptions& options) : Inner_(inner), Options_(options) {}

    void SynchronizeHeader(const TFileOutcome& file) override { Inner_.SynchronizeHeader(file); }
    void SynchronizeOutcome(const TFileOutcome& outcome) override;
    void SynchronizeProBarTxt(std::int32_t index) override { Inner_.SynchronizeProBarTxt(index); }
    void FileFailureProgressStep(const TRunState& run) override;
    void BlockProgressStep(const TRunState& run) override { Inner_.BlockProgressStep(run); }
    void BlockStepShown() override { Inner_.BlockStepShown(); }
    bool EndOfRunStep(const TRunState& run, bool mayContinue) override {
        return Inner_.EndOfRunStep(run, mayContinue);
    }

private:
    THashRunSink& Inner_;
    const TReportOptions Options_;
    bool Hashed_ = false; // the failure step of the stand-in that was hashed goes no further
};

} // namespace tavrin
