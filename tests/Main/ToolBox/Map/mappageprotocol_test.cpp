/*
 * Checks which script statements the map page is sent, and in what order, without a web view. The
 * fixture gives the protocol two callbacks that record statements and page URLs, and the tests
 * compare those records with the expected text. The map type, language flag and path come from the
 * global settings, so they are set before a load is finished.
 */
#include "Map/mappageprotocol.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Map/mapscript.h"
#include "maptestenv.h"
#include "services/configmanager.h"

namespace {

class MapPageProtocolTest : public ::testing::Test {
protected:
    maptest::MapSettingsGuard m_settings;  // restored after everything else

    void SetUp() override {
        g_config.MapPath = L"/srv/maps/";
    }
    // Both callbacks hold the fixture's address, so a protocol must not outlive its test.
    CMapPageProtocol MakeProtocol() {
        return CMapPageProtocol([this](const QString& s) { m_statements.push_back(s); },
                                [this](const QUrl& u) { m_loads.push_back(u); });
    }

    std::vector<QString> m_statements;
    std::vector<QUrl> m_loads;
};

TEST_F(MapPageProtocolTest, StatementOrderOnLoadForEachMapType) {
    const QString path = QStringLiteral("SetMapPath(\"file:///srv/maps/\")");
    struct Case {
        int mapType;
        bool foreign;
        int mode;
        std::vector<QString> expected;
    };
    // Type 0 gets only the mode, type 1 the path before it, and type 2 the language ahead of both.
    // Type 7 stands for an unknown type and is handled like type 1.
    const Case cases[] = {
        {0, false, 0, {QStringLiteral("SetMode(0)")}},
        {0, true, 1, {QStringLiteral("SetMode(1)")}},
        {1, true, 0, {path, QStringLiteral("SetMode(0)")}},
        {1, false, 1, {path, QStringLiteral("SetMode(1)")}},
        {2, false, 0, {QStringLiteral("SetLangID(0)"), path, QStringLiteral("SetMode(0)")}},
        {2, true, 1, {QStringLiteral("SetLangID(1)"), path, QStringLiteral("SetMode(1)")}},
        {7, true, 0, {path, QStringLiteral("SetMode(0)")}},
    };
    for (const Case& c : cases) {
        m_statements.clear();
        m_loads.clear();
        g_config.MapType = c.mapType;
        g_config.isForeign = c.foreign;
        CMapPageProtocol protocol = MakeProtocol();
        protocol.SetModeField(c.mode);
        protocol.LoadMapPage(c.mapType);
        ASSERT_EQ(m_loads.size(), 1u);
        EXPECT_EQ(m_loads[0], CMapScript::PageUrl(c.mapType));
        EXPECT_EQ(protocol.GetPageType(), c.mapType);
        protocol.OnFinishedLoad(false);  // a failed load is answered alike
        EXPECT_EQ(m_statements, c.expected) << "MapType " << c.mapType;
    }
}

TEST_F(MapPageProtocolTest, ModeStatementLeavesTheModeField) {
    CMapPageProtocol protocol = MakeProtocol();
    protocol.SetMode(1);
    // SetMode only sends the statement; the field replayed after a load changes through
    // SetModeField.
    EXPECT_EQ(protocol.GetMode(), 0);
    protocol.AddPoint(12.5, 48.25);
    protocol.Clear();
    const std::vector<QString> expected{QStringLiteral("SetMode(1)"), QStringLiteral("AddPoint(12.500000, 48.250000)"),
                                        QStringLiteral("Clear()")};
    EXPECT_EQ(m_statements, expected);
}

TEST_F(MapPageProtocolTest, RefusedStatementIsNotRun) {
    CMapPageProtocol protocol = MakeProtocol();
    // The second coordinate is valid, so the NaN alone causes the refusal.
    protocol.AddPoint(std::numeric_limits<double>::quiet_NaN(), 1.0);
    EXPECT_TRUE(m_statements.empty());
}

}  // namespace
