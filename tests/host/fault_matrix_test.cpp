// The fault matrix against the fake reader: every export failed at each
// reader call of its complete run, each call checked against the model.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fake_reader.h"
#include "fault_matrix.h"
#include "linked_exports.h"

namespace {

class HostSuite {
public:
    // The fake keeps no connection state: a connected export needs no open.
    void Prepare(const exports::Row&) {
        reader_.reset();
        reader_ = std::make_unique<FakeReader>();
    }
    void Prepare(const exports::SystemRow&) {
        reader_.reset();
        reader_ = std::make_unique<FakeReader>();
    }
    void Fail(Op op, int nth) { reader_->Answer(op, nth, 0); }
    int32_t Call(const exports::Row& row, int32_t block_number, ExportOutputs& out) {
        return exports::CallLinked(row, out.idm(), out.pmm(), out.block(), block_number);
    }
    int32_t Call(const exports::SystemRow& row, const exports::SystemArguments& a, ExportOutputs& out) {
        return exports::CallLinked(row, a, out.idm(), out.pmm(), out.block());
    }
    std::vector<ReaderCall> Log() const { return reader_->calls(); }

private:
    std::unique_ptr<FakeReader> reader_;
};

TEST(FaultMatrix, EveryExportFailedAtEachReaderCall) {
    HostSuite suite;
    const int covered = faults::Run(suite) + faults::RunSystem(suite);
    std::printf("fault points covered: %d\n", covered);
}

}  // namespace
