// Titles in any script show as glyphs: characters the system family lacks (Chinese, Japanese,
// Korean) come from the fallback family, never as empty boxes.
#include "Platform/UI/Font.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Snapshot.h"
#include "Platform/UI/View.h"

#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <filesystem>

using namespace UI;

namespace {

// The families that draw `text` in `font`, and whether any character became the missing glyph.
struct Shaped {
    // One entry per glyph run in layout order, so text that mixes scripts yields several families,
    // such as the system family for Latin plus the fallback for the rest.
    QStringList families;
    // Glyph index 0 is a font's missing-glyph box by OpenType convention, so any zero index means
    // some character would draw as a box.
    bool missingGlyph = false;
};

// Lays the text out as one line, then reads each glyph run's raw font family and glyph indices.
// Nothing is drawn; only shaping results are inspected.
Shaped shape(const std::string& text, const Font& font)
{
    QTextLayout layout(QString::fromStdString(text), font.qfont());
    // beginLayout, createLine and endLayout must run in this order. Without a created line the
    // layout yields no glyph runs, and the check would pass vacuously.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    Shaped result;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        result.families.append(run.rawFont().familyName());
        // Any single zero in any run marks the whole text as having a missing glyph.
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0) result.missingGlyph = true;
    }
    return result;
}

} // namespace

// Runs every case in both regular and bold at 17 points. For each one it requires that no glyph
// index is 0 and that the first fallback family is among the families that drew the text. Any
// failure message lists the families actually used.
TEST(TextFallback, ChineseJapaneseAndKoreanTitlesShapeToRealGlyphs)
{
    struct Case {
        const char* label;
        std::string title;
    };
    const Case cases[] = {
        {"Chinese", "\xE6\x9C\x88\xE4\xBA\xAE\xE4\xBB\xA3\xE8\xA1\xA8\xE6\x88\x91\xE7\x9A\x84\xE5\xBF\x83"}, // 月亮代表我的心
        {"Japanese", "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89 \xE3\x83\x89\xE3\x83\xAD\xE3\x83\x83\xE3\x83\x97\xE3\x82\xB9"}, // さくら ドロップス
        {"Korean", "\xEC\x82\xAC\xEB\x9E\x91\xED\x95\x98\xEA\xB8\xB0 \xEB\x95\x8C\xEB\xAC\xB8\xEC\x97\x90"}, // 사랑하기 때문에
        {"mixed", "Live \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC 2019"}, // Live – 東京 2019
    };
    for (const auto& weight : {FontWeight::Regular, FontWeight::Bold}) {
        for (const auto& c : cases) {
            // Tags failures with the case label, so a Korean failure under bold is not confused
            // with the Chinese one.
            SCOPED_TRACE(c.label);
            const Shaped shaped = shape(c.title, Font::systemFont(17, weight));
            EXPECT_FALSE(shaped.missingGlyph) << shaped.families.join(", ").toStdString();
            // Uses contains rather than equality because the mixed case also has Latin runs in the
            // system family. Only the first fallback family is required.
            EXPECT_TRUE(shaped.families.contains(QString::fromStdString(Font::fallbackFamilies().front())))
                << shaped.families.join(", ").toStdString();
        }
    }
    // Latin text keeps the system family.
    EXPECT_EQ(shape("Acoustic", Font::systemFont(17)).families, QStringList{QString::fromStdString(Font::systemFamily())});
}

// Each character is drawn alone in a 40 by 40 label, black on white. The test counts dark pixels
// and compares the three images with each other. Afterwards it writes a mixed-script title to a
// PNG for visual inspection, without asserting anything about it.
TEST(TextFallback, ALabelDrawsCJKCharactersAsDistinctGlyphs)
{
    // Boxes look alike; real glyphs do not. Draw three characters one by one and compare.
    const std::string characters[] = {"\xE4\xB8\xAD", "\xE3\x81\x82", "\xED\x95\x9C"}; // 中 あ 한
    // Kept so that all three pictures can be compared pairwise after the loop.
    std::vector<QImage> pictures;
    for (const auto& character : characters) {
        auto label = std::make_shared<Label>();
        label->setFrame(Rect(0, 0, 40, 40));
        label->setBackgroundColor(Color::whiteColor());
        label->setTextColor(Color::blackColor());
        label->setFont(Font::systemFont(30));
        label->setText(character);
        // The ink loop below reads pixels 0 to 39 in each direction, the label's frame at the
        // scale passed here.
        pictures.push_back(snapshot(*label, 1)->qimage());
        // A pixel counts as ink when its gray level is below 128, i.e. dark on the white
        // background.
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (qGray(pictures.back().pixel(x, y)) < 128) ++ink;
        // 40 of the 1600 pixels is the least ink that still counts as a drawn character.
        EXPECT_GT(ink, 40) << "nothing drawn for " << character;
    }
    // Missing-glyph boxes would render identically, so any equal pair fails. All three pairs are
    // checked.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);

    // This part only produces a screenshot. It joins the three scripts with middle dots on a dark
    // 360 by 44 label.
    auto title = std::make_shared<Label>();
    title->setFrame(Rect(0, 0, 360, 44));
    title->setBackgroundColor(Color::rgb(0.05, 0.05, 0.06));
    title->setTextColor(Color::whiteColor());
    title->setFont(Font::systemFont(17, FontWeight::Semibold));
    title->setText("\xE6\x9C\x88\xE4\xBA\xAE\xE4\xBB\xA3\xE8\xA1\xA8\xE6\x88\x91\xE7\x9A\x84\xE5\xBF\x83 \xC2\xB7 "
                   "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89 \xC2\xB7 \xEC\x82\xAC\xEB\x9E\x91\xED\x95\x98\xEA\xB8\xB0");
    // Relative to the working directory; does nothing if the folder already exists.
    std::filesystem::create_directories("screenshots");
    writeSnapshotPNG(*title, "screenshots/cjk-title.png", 2);
}
