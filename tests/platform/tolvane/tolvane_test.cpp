/*
 * Checks a CRC-32 against known answers, and a log filter that formats a message, drops it if its
 * level is above the set one and hands the rest to a sink.
 */
#include <tolvane/crc32.h>
#include <tolvane/logfilter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Tolvane, Crc32KnownAnswers)
{
    const std::string check = "123456789";
    EXPECT_EQ(Velnor::Utils::crc32(reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(Velnor::Utils::crc32(nullptr, 0), 0u);
}

TEST(Tolvane, LogFilterFormatsOnceAndHonoursSinkAndLevel)
{
    std::vector<Velnor::Tolva::LogRecord> records;
    Velnor::Tolva::setLogSink([&](const Velnor::Tolva::LogRecord& r) { records.push_back(r); });
    Velnor::Tolva::logFilter(3, "Unknown", "file.cpp", "Ns::f", 12, "Unknown", "tid:%d, value %s [%s:%d]\n", 7, "x",
                             "file.cpp", 12);
    // The C entry feeds the same sink, and the trailing space and newline are gone from the
    // recorded text.
    Tolva_logFilter(2, "Unknown", "c.cpp", "Ns::g", 3, "Unknown", "param NULL pointer error \n");
    Velnor::Tolva::setLogLevel(2);
    Velnor::Tolva::logFilter(6, "Unknown", "file.cpp", "Ns::f", 13, "Unknown", "dropped");
    Velnor::Tolva::setLogLevel(6);
    // The sink holds a reference to the local records, so it is removed before the assertion below
    // can return early.
    Velnor::Tolva::setLogSink(nullptr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, 3);
    EXPECT_EQ(records[0].text, "tid:7, value x [file.cpp:12]");
    EXPECT_EQ(records[0].function, "Ns::f");
    EXPECT_EQ(records[1].text, "param NULL pointer error");
}

}  // namespace
