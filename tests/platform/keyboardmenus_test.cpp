#include "platform/keyboardmenus.h"

#include <gtest/gtest.h>

using kvr::platform::AccessKeyOf;
using kvr::platform::PlainCaption;
using kvr::platform::WithAccessKey;

namespace {

// One menu's captions given keys in order: a word's first letter where it is free, else any
// free letter; a key of its own kept; plain ampersands never marked.
TEST(KeyboardMenus, EachItemOfAMenuGetsAKeyOfItsOwn)
{
    struct Case {
        const char* Caption;
        const char* Keyed;
    };
    const Case menu[] = {
        {"New Project", "&New Project"},
        {"Open Project File ...", "&Open Project File ..."},
        {"&Save", "&Save"},                                  // its own key stays
        {"Save Project File as...", "Save &Project File as..."}, // S taken: the next word
        {"Print ...", "P&rint ..."},                        // every word start taken
        {"extract && recreate slots", "&extract && recreate slots"},
        {"E && E", "E && E"},                                // no free letter left
        {"Exit", "E&xit"},
        {"2 channels", "&2 channels"},
    };
    QSet<QChar> taken{'s'};
    for (const Case& c : menu) {
        SCOPED_TRACE(c.Caption);
        const QString keyed = WithAccessKey(QString::fromLatin1(c.Caption), taken);
        EXPECT_EQ(keyed.toStdString(), c.Keyed);
        EXPECT_EQ(PlainCaption(keyed), PlainCaption(QString::fromLatin1(c.Caption)));
    }
    EXPECT_EQ(taken.size(), 8);
}

TEST(KeyboardMenus, KeysAndPlainCaptionsReadPastPlainAmpersands)
{
    EXPECT_EQ(AccessKeyOf("Studio && &Co"), QChar('c'));
    EXPECT_TRUE(AccessKeyOf("Studio && Co").isNull());
    EXPECT_TRUE(AccessKeyOf("trailing &").isNull());
    EXPECT_EQ(PlainCaption("Studio && &Co").toStdString(), "Studio & Co");
    EXPECT_EQ(PlainCaption("trailing &").toStdString(), "trailing &");
}

} // namespace
