// What spans more than one call: the reader connection across calls, and the
// parts of the module that touch no reader at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exports/pelkart.h"
#include "fake_reader.h"

namespace {

using testing::ElementsAreArray;

TEST(ReaderConnection, ReopeningAfterAFailedOpenStartsAgainWithInitialize) {
    FakeReader reader;
    reader.Answer(Op::Open, 0, 0);
    EXPECT_EQ(FelicaRWOpen(), -11);
    EXPECT_EQ(FelicaRWOpen(), 1);
    EXPECT_THAT(reader.ops(), ElementsAreArray(Ops("IOIO")));
}

TEST(ReaderConnection, AOneShotReadWorksTheSameWhetherOrNotAConnectionIsOpen) {
    FakeReader reader;
    ASSERT_EQ(FelicaRWOpen(), 1);
    char idm[17], pmm[17];
    EXPECT_EQ(GetFelicaIDm(idm, pmm), 1);
    EXPECT_THAT(reader.ops(), ElementsAreArray(Ops("IOIOPCD")));
}

TEST(Module, VersionEntryAndClassCallNoReader) {
    FakeReader reader;
    EXPECT_EQ(DLLVersion(), 1);
    EXPECT_EQ(DLLVersion(), 1);
    for (unsigned long reason : {0ul, 1ul, 2ul, 3ul})  // detach, attach, thread attach, detach
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1) << "reason " << reason;
    CPelkart left;
    const CPelkart right;
    EXPECT_EQ(&(left = right), &left);
    EXPECT_TRUE(reader.calls().empty());
}

TEST(Module, VersionIsOneWhetherOrNotTheReaderIsOpen) {
    FakeReader reader;
    ASSERT_EQ(FelicaRWOpen(), 1);
    EXPECT_EQ(DLLVersion(), 1);
    ASSERT_EQ(FelicaRWClose(), 1);
    EXPECT_EQ(DLLVersion(), 1);
    EXPECT_THAT(reader.ops(), ElementsAreArray(Ops("IOCD")));
}

}  // namespace
