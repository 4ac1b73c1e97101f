#include "frontend/offline/ContactSheet.h"

#include "support/Png.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace nimbrel::frontend {

namespace {

// Width and height from a PNG's header (IHDR follows the 8-byte signature).
bool pngSize(const std::string& path, uint32_t& w, uint32_t& h) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    w = (uint32_t(b[16]) << 24) | (uint32_t(b[17]) << 16) | (uint32_t(b[18]) << 8) | b[19];
    h = (uint32_t(b[20]) << 24) | (uint32_t(b[21]) << 16) | (uint32_t(b[22]) << 8) | b[23];
    return true;
}

} // namespace

TEST(ContactSheet, PlacesParseOrSayWhatIsWrong) {
    struct Case {
        const char* text;
        bool ok;
        float lat, lon;
    };
    const Case cases[] = {{"59.33,18.07", true, 59.33f, 18.07f},
                          {"-33.9, 151.2", true, -33.9f, 151.2f},
                          {"90,-180", true, 90.0f, -180.0f},
                          {"91,0", false, 0, 0},
                          {"0,180.5", false, 0, 0},
                          {"59.33", false, 0, 0},
                          {"north,east", false, 0, 0},
                          {"nan,0", false, 0, 0},
                          {"", false, 0, 0}};
    for (const Case& c : cases) {
        float lat = 7.0f, lon = 7.0f;
        std::string error;
        EXPECT_EQ(parsePlace(c.text, lat, lon, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(lat, c.lat) << c.text;
            EXPECT_FLOAT_EQ(lon, c.lon) << c.text;
        } else {
            EXPECT_EQ(lat, 7.0f) << "a bad place changes nothing";
            EXPECT_NE(error.find("LATITUDE,LONGITUDE"), std::string::npos) << error;
        }
    }
}

TEST(ContactSheet, EachCellSetsItsWeatherHourAndPlace) {
    SheetOptions o;
    std::string storm = sheetCellScript(o, 3, 7);
    EXPECT_NE(storm.find("clock 2026-06-21T07:00:00"), std::string::npos) << storm;
    EXPECT_NE(storm.find("set WeatherManager.Lightning 3"), std::string::npos);
    EXPECT_NE(storm.find("set WeatherManager.Atmosphere 1"), std::string::npos);
    EXPECT_NE(storm.find("set WeatherManager.FadeTime 0"), std::string::npos)
        << "no fade: the still shows the weather";
    EXPECT_EQ(storm.find("latitude"), std::string::npos) << "no place given: the preferences' place";
    const std::string clear = sheetCellScript(o, 0, 23);
    EXPECT_NE(clear.find("set WeatherManager.Lightning 0"), std::string::npos);
    EXPECT_NE(clear.find("T23:00:00"), std::string::npos);
    o.hasPlace = true;
    o.latitude = -33.9f;
    o.longitude = 151.2f;
    const std::string placed = sheetCellScript(o, 4, 12);
    EXPECT_NE(placed.find("weather_position_latitude_float float -33.9"), std::string::npos) << placed;
    EXPECT_NE(placed.find("set WeatherManager.Atmosphere 3"), std::string::npos);
}

TEST(ContactSheet, TheHoursAreReadInTheSheetsZoneWhichTheTitleNames) {
    SheetOptions o;
    o.hasPlace = true;
    o.latitude = 48.85f;
    o.longitude = 2.35f;
    EXPECT_EQ(sheetTitle(o), "48.85 N, 2.35 E  2026-06-21");
    EXPECT_EQ(sheetCellScript(o, 0, 7).find("zone"), std::string::npos);
    o.timeZone = "Europe/Paris";
    EXPECT_EQ(sheetTitle(o), "48.85 N, 2.35 E  2026-06-21  Europe/Paris");
    EXPECT_NE(sheetCellScript(o, 0, 7).find("zone Europe/Paris\nclock 2026-06-21T07:00:00\n"),
              std::string::npos);
    o.timeZone = "Europe/Atlantis";
    o.output = "never.png";
    std::ostringstream out, err;
    EXPECT_EQ(renderContactSheet(o, out, err), 2);
    EXPECT_NE(err.str().find("--timezone: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Europe/Atlantis"), std::string::npos) << err.str();
}

// The sheet makes a context of its own.
TEST(ContactSheet, WritesOneGridOrNothing) {
    // A folder of its own: two runs of the suite at once must not share the sheet.
    const nimbrel::test::TempDir temp;
    const std::filesystem::path dir = temp.path();
    SheetOptions o;
    o.cellWidth = 16;
    o.cellHeight = 24;
    o.hours = {6, 18};
    o.output = (dir / "sheet.png").string();
    std::ostringstream out, err;
    // Without labels: the cells and their gutters alone.
    o.labels = false;
    ASSERT_EQ(renderContactSheet(o, out, err), 0) << err.str();
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(o.output, w, h));
    EXPECT_EQ(w, 2u * 16u + 3u * 4u);
    EXPECT_EQ(h, 5u * 24u + 6u * 4u);
    // With them: bands above (the title, the hours) and to the left (the weathers).
    o.labels = true;
    const SheetLayout layout = sheetLayout(o);
    EXPECT_GT(layout.gridLeft, 0);
    EXPECT_GT(layout.gridTop, 0);
    ASSERT_EQ(renderContactSheet(o, out, err), 0) << err.str();
    ASSERT_TRUE(pngSize(o.output, w, h));
    EXPECT_EQ(w, static_cast<uint32_t>(layout.gridLeft) + 2u * 16u + 3u * 4u);
    EXPECT_EQ(h, static_cast<uint32_t>(layout.gridTop) + 5u * 24u + 6u * 4u);

    // Bad arguments write nothing.
    SheetOptions bad = o;
    bad.output = (dir / "sheet.jpg").string();
    EXPECT_EQ(renderContactSheet(bad, out, err), 2);
    EXPECT_FALSE(std::filesystem::exists(bad.output));
    bad = o;
    bad.output = (dir / "other.png").string();
    for (const char* date : {"21.06.2026", "2026-13-45", "2026-02-30"}) {
        bad.date = date;
        EXPECT_EQ(renderContactSheet(bad, out, err), 2) << date;
    }
    bad.date = o.date;
    bad.hours.clear();
    EXPECT_EQ(renderContactSheet(bad, out, err), 2);
    EXPECT_FALSE(std::filesystem::exists(bad.output));
    std::filesystem::remove_all(dir);
}

// The sheet as a person sees it: the hours step alike across the day, the columns stand
// evenly apart, and each hour's label is large enough to read with the whole sheet in view and
// stands over its own column.
TEST(ContactSheet, ColumnsStandEvenlyApartUnderReadableLabels) {
    const SheetOptions defaults;
    ASSERT_GE(defaults.hours.size(), 2u);
    const int step = defaults.hours[1] - defaults.hours[0];
    for (size_t c = 1; c < defaults.hours.size(); ++c)
        EXPECT_EQ(defaults.hours[c] - defaults.hours[c - 1], step) << "hour " << defaults.hours[c];
    EXPECT_EQ(defaults.hours.back() + step - defaults.hours.front(), 24) << "the columns span the day";

    const nimbrel::test::TempDir temp;
    SheetOptions o;
    o.cellWidth = 216; // the default cell's width; a short cell keeps the test quick
    o.cellHeight = 40;
    o.output = temp.file("sheet.png");
    std::ostringstream out, err;
    ASSERT_EQ(renderContactSheet(o, out, err), 0) << err.str();
    int w = 0, h = 0;
    const std::vector<uint8_t> px = nimbrel::test::readPng(o.output, w, h);
    ASSERT_FALSE(px.empty());
    const SheetLayout l = sheetLayout(o);
    auto at = [&](int x, int y) {
        return &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    };
    // The gutters: columns of the grid that are background from top to bottom.
    std::vector<std::pair<int, int>> gutters; // first x, width
    for (int x = l.gridLeft; x < w; ++x) {
        bool background = true;
        for (int y = l.gridTop; y < h && background; ++y)
            background = at(x, y)[0] == 24 && at(x, y)[1] == 24 && at(x, y)[2] == 24;
        if (!background) continue;
        if (!gutters.empty() && gutters.back().first + gutters.back().second == x)
            ++gutters.back().second;
        else
            gutters.emplace_back(x, 1);
    }
    const size_t cols = o.hours.size();
    ASSERT_EQ(gutters.size(), cols + 1);
    for (size_t c = 0; c < cols; ++c) {
        EXPECT_EQ(gutters[c + 1].first - (gutters[c].first + gutters[c].second), o.cellWidth)
            << "column " << c;
        EXPECT_EQ(gutters[c + 1].second, gutters[1].second) << "gap after column " << c;
    }
    // The hours' band: the rows of ink just above the grid, up to the clear rows under the title.
    auto inkRow = [&](int y) {
        for (int x = l.gridLeft; x < w; ++x)
            if (at(x, y)[0] > 120) return true;
        return false;
    };
    int bandBottom = l.gridTop - 1;
    while (bandBottom > 0 && !inkRow(bandBottom))
        --bandBottom;
    int bandTop = bandBottom;
    while (bandTop > 0 && inkRow(bandTop - 1))
        --bandTop;
    for (size_t c = 0; c < cols; ++c) {
        const int left = gutters[c].first + gutters[c].second, right = left + o.cellWidth;
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        for (int y = bandTop; y <= bandBottom; ++y)
            for (int x = gutters[c].first; x < gutters[c + 1].first + gutters[c + 1].second; ++x)
                if (at(x, y)[0] > 120) {
                    if (x < left || x >= right) {
                        ADD_FAILURE() << "column " << c << ": a label reaches into the gap at x " << x;
                        continue;
                    }
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, 0) << "column " << c << " has no label";
        EXPECT_GE(y1 - y0 + 1, o.cellWidth / 16)
            << "column " << c << ": too small to read in the whole sheet";
        EXPECT_LE(std::abs((x0 + x1 + 1) / 2 - (left + right) / 2), 3) << "column " << c << " off centre";
    }
}

} // namespace nimbrel::frontend
