// The promotion feed's reply handling in process: a reply that does not
// read ends the feed failed with its error text, and the native side's
// installed-apps answer that does not read raises a managed exception
// instead of a C++ one that would end the process.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ReachKit/ReachKitServices.h"
#include "tests/Game/FinishedDownload.h"
#include "tests/Game/GameRuntime.h"

namespace
{
struct Reply
{
    const char* text;
    int state;           // the feed's state after the promotion reply
    const char* error;   // a part of its error text; "" for none
};

const std::string kReplaced = "\xEF\xBF\xBD";
} // namespace

TEST(FeedReplies, APromotionReplyThatDoesNotReadFailsTheFeedWithItsText)
{
    StartGameRuntime();
    const Reply replies[] = {
        {R"({"image_url":"a","page_url":"b","title":"t","app_id":1,"campaign":null})", 0, ""},
        {"", 3, "holds no promotion"},
        {"null", 3, "holds no promotion"},
        {"[1]", 3, "the promotion could not be read"},
        {R"({"image_url":7})", 3, "the promotion could not be read"},
        // The parser's message quotes the bad byte, which is not UTF-8.
        {"{\"title\":1,\xF4}", 3, kReplaced.c_str()},
    };
    for (const Reply& r : replies)
    {
        int state = -1;
        std::string error;
        EXPECT_EQ("", RaisedBy([&] {
            Game::PromoFeed* feed = xentra_new<Game::PromoFeed>();
            feed->HandlePromotionReply(NewFinishedDownload(r.text));
            state = feed->state;
            error = feed->error ? Game::Utf8(feed->error) : "";
            if (state == 0 && !feed->promotion)
                error = "no promotion";
        }));
        EXPECT_EQ(r.state, state) << r.text;
        if (*r.error)
            EXPECT_NE(std::string::npos, error.find(r.error)) << r.text << ": " << error;
        else
            EXPECT_EQ("", error) << r.text;
    }
}

TEST(FeedReplies, AnInstalledAppsAnswerThatDoesNotReadRaisesAFormatException)
{
    StartGameRuntime();
    int installed = -1;
    EXPECT_EQ("", RaisedBy([&] {
        XentraListRef<Game::InstalledAppRecord*> apps = Game::ReadInstalledAppsAnswer(
            R"([{"bundle_id":"com.velmo.other","name":"Other","installed":"true","url_scheme":"o","company_name":"Velmo"}])");
        installed = apps.Count() == 1 && apps.At(0)->installed ? 1 : 0;
    }));
    EXPECT_EQ(1, installed);
    for (const char* answer : {"", "not json", "{}", R"([{"installed":"maybe"}])", "[7]"})
        EXPECT_EQ("FormatException", RaisedBy([&] { Game::ReadInstalledAppsAnswer(answer); })) << answer;
}
