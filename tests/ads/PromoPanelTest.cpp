// The cross-promotion panel against a real HTTPS file host on 127.0.0.1: what fills the panel, what leaves it as the
// scene made it, where the install button leads, and that every request is released however the download ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "ads/PromoFixture.h"

namespace kf::test {
namespace {

using Promo = PromoFixture;

// "prefix" followed by the number (GCC 12 misreads `"literal" + std::to_string(i)` as an overlapping copy).
std::string Numbered(const char* prefix, size_t i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// Matches a part of a line, so a test can leave out whatever the log puts around the message.
bool HasLine(const Json& log, const std::string& part) {
    for (const auto& l : log["lines"])
        if (l.get<std::string>().find(part) != std::string::npos) return true;
    return false;
}

TEST_F(Promo, AContentOfThreeFieldsFillsThePanelFromTheFirstTwo) {
    Serve("ok", "Star Tiles_com.example.startiles_a third field that is ignored");
    AdsSystem* ads = Panel(server.Base("ok"));
    const TexturePtr sceneLogo = ads->adLogo->texture;
    ASSERT_TRUE(sceneLogo) << "the scene's own logo is a picture of the game's sheets";
    // The panel was built on an inactive page, so its download starts with this activation.
    Show();
    // One wait covers both requests, though they run one after the other. It relies on the logo's
    // request being live as soon as Show() returns, and on the content's being live before the
    // frame that releases the logo's is over; a gap at a frame boundary would end the wait early.
    ASSERT_TRUE(DownloadsEnded());

    EXPECT_TRUE(ads->isDownloadDone);
    EXPECT_EQ(ads->adName->text(), "Star Tiles");
    ASSERT_TRUE(ads->adLogo->texture);
    // A downloaded texture carries its URL as its name, which tells it from the scene's own
    // picture.
    EXPECT_EQ(ads->adLogo->texture->name, server.Base("ok") + "ad_logo.png");
    EXPECT_EQ(ads->adLogo->texture->width, 48);
    EXPECT_EQ(ads->adLogo->texture->height, 32);
    // The first pixel of the fixture's picture, 0x30c070ff, read as bytes in the order red, green,
    // blue, alpha.
    EXPECT_EQ(std::vector<uint8_t>(ads->adLogo->texture->rgba.begin(), ads->adLogo->texture->rgba.begin() + 4),
              (std::vector<uint8_t>{0x30, 0xc0, 0x70, 0xff}));
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/ok/ad_logo.png", "/ok/ad_content.txt"}))
        << "the logo first, the content only after it";

    // The press goes through the script and the UI rather than straight to the method, so the
    // click sound is covered as well.
    Line("click ButtonInstall");
    Json log = LogLine();
    EXPECT_EQ(log["urls"], Json::array({"market://details?id=com.example.startiles"}));
    ASSERT_FALSE(log["sounds"].empty());
    EXPECT_EQ(log["sounds"][0]["clip"], "sfx/Click");
    ASSERT_EQ(log["fetches"].size(), 2u);
    const Json* logo = Fetch(log, server.Base("ok") + "ad_logo.png");
    const Json* content = Fetch(log, server.Base("ok") + "ad_content.txt");
    ASSERT_TRUE(logo && content) << log.dump();
    EXPECT_EQ((*logo)["kind"], "texture");
    EXPECT_EQ((*logo)["result"], "ok");
    EXPECT_EQ((*logo)["status"], 200);
    EXPECT_EQ((*content)["kind"], "text");
    EXPECT_EQ((*content)["result"], "ok");
    EXPECT_GE((*content)["t"].get<double>(), (*logo)["end"].get<double>()) << "the content is asked for once the logo has arrived";
    EXPECT_TRUE(LogLine()["fetches"].empty()) << "each log reports only the fetches it has not reported";

    // Downloaded: no further download in this run.
    Hide();
    Show();
    // Gives a download started by mistake some frames to show up. The next two checks complement
    // each other: the server's list catches one that arrived, the live count one still under way.
    t->Frames(5);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(Http().LiveRequests(), 0u);
}

// A promotion for the game itself counts as a finished download, so isDownloadDone is set, but the
// logo and name stay the scene's and the button leads to the default page.
TEST_F(Promo, TheGamesOwnPackageKeepsTheSceneAndOpensTheDefaultPage) {
    // The trailing line break would hide the own package from a comparison of the raw field.
    const std::vector<std::string> contents = {std::string("Keyfall_") + kOwnPackage, std::string("Keyfall_") + kOwnPackage + "\n"};
    std::vector<AdsSystem*> panels;
    for (size_t i = 0; i < contents.size(); ++i) {
        Serve(Numbered("own", i), contents[i]);
        panels.push_back(Panel(server.Base(Numbered("own", i))));
    }
    Show();
    ASSERT_TRUE(DownloadsEnded());
    for (size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(contents[i]);
        // ExpectUnchanged would not fit here: it expects the download to be not done and
        // urlPackAge to be still the bare prefix.
        ExpectScene(*panels[i], true);
        EXPECT_EQ(panels[i]->urlPackAge, kDefaultPage);
        panels[i]->ButtonInstall();   // the panels lie on top of each other; a press reaches only the last
        EXPECT_EQ(LogLine()["urls"], Json::array({kDefaultPage}));
    }
}

TEST_F(Promo, ALogoThatCannotBeFetchedNeverFetchesTheContent) {
    // Answered with 404, and no server at all on a port that was just in use.
    server.Serve("/missing/ad_content.txt", Body("Star Tiles_com.example.startiles"));
    AdsSystem* missing = Panel(server.Base("missing"));
    // Starting and stopping a second server yields a port on which nothing listens any more, so
    // the connection fails without an HTTP answer.
    TlsTestServer gone(certs.trusted);
    ASSERT_TRUE(gone.Start()) << gone.Error();
    const std::string goneBase = gone.Base("ok");
    gone.Stop();
    AdsSystem* unreachable = Panel(goneBase);
    Show();
    ASSERT_TRUE(DownloadsEnded());

    for (AdsSystem* ads : {missing, unreachable}) ExpectUnchanged(*ads);
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/missing/ad_logo.png"}));
    Json log = LogLine();
    ASSERT_EQ(log["fetches"].size(), 2u) << log.dump();
    const Json* answered = Fetch(log, server.Base("missing") + "ad_logo.png");
    const Json* refused = Fetch(log, goneBase + "ad_logo.png");
    ASSERT_TRUE(answered && refused) << log.dump();
    EXPECT_EQ((*answered)["result"], "http-error");
    EXPECT_EQ((*answered)["status"], 404);
    EXPECT_EQ((*refused)["result"], "network-error");
    EXPECT_TRUE(HasLine(log, "fetch " + server.Base("missing") + "ad_logo.png: HTTP status 404")) << log.dump();

    Line("click ButtonInstall");
    EXPECT_EQ(LogLine()["urls"], Json::array({kDefaultPage}));
}

// In the refused cases the logo itself arrives intact. The panel must still show the scene's
// picture, so a logo may be put up only once the content that goes with it has passed the check.
TEST_F(Promo, AContentTextIsCheckedBeforeAnythingIsShown) {
    struct Case {
        std::string content;
        std::string package;   // empty: the panel must stay as the scene made it
    };
    const std::vector<Case> cases = {
        {"No underscore anywhere", ""},
        {"Star Tiles_com.example.startiles\n", "com.example.startiles"},
        {"Star Tiles_com.example.startiles\r\n", "com.example.startiles"},
        {"Star Tiles_com.example.startiles\n\n", ""},
        {"Star Tiles_com.example.startiles&referrer=evil", ""},
        {"Star Tiles_com.example.startiles\nmarket://details?id=other", ""},
        {"Star Tiles_com.example start", ""},
        {"Star Tiles_", ""},
        {"Star Tiles__com.example.startiles", ""},
    };
    std::vector<AdsSystem*> panels;
    for (size_t i = 0; i < cases.size(); ++i) {
        Serve(Numbered("c", i), cases[i].content);
        panels.push_back(Panel(server.Base(Numbered("c", i))));
    }
    Show();
    ASSERT_TRUE(DownloadsEnded());
    // Taken before the presses, so it holds what the downloads logged. The logs inside the loop
    // are read for their URLs alone, and each reports just the press before it.
    const Json log = LogLine();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].content);
        AdsSystem& ads = *panels[i];
        // Called directly because the panels overlap and a scripted click would reach only the
        // topmost.
        ads.ButtonInstall();
        const Json urls = LogLine()["urls"];
        if (cases[i].package.empty()) {
            ExpectUnchanged(ads);
            EXPECT_TRUE(HasLine(log, "promotion content " + server.Base(Numbered("c", i)) + "ad_content.txt"));
            EXPECT_EQ(urls, Json::array({kDefaultPage}));
        } else {
            EXPECT_TRUE(ads.isDownloadDone);
            EXPECT_EQ(ads.adName->text(), "Star Tiles");
            EXPECT_EQ(urls, Json::array({"market://details?id=" + cases[i].package})) << "no line break reaches the store link";
        }
    }
}

// The name must hold no underscore of its own, or the split would end it early. Its tags have to
// survive as visible characters, while the control character and the direction mark disappear.
TEST_F(Promo, ADownloadedNameIsShownAsPlainTextOfSaneLength) {
    const std::string name = "<color=red>Big</color> <sprite=3>\x01Win\xe2\x80\xae " + std::string(80, 'x');
    Serve("name", name + "_com.example.startiles");
    AdsSystem* ads = Panel(server.Base("name"));
    Show();
    ASSERT_TRUE(DownloadsEnded());
    ASSERT_TRUE(ads->isDownloadDone);
    // The cleaned text before the x's is 37 characters long: 11 + 3 + 8 for the coloured word, 1
    // space, 10 for the sprite tag, 3 for "Win" and 1 space. That leaves 64 - 37 = 27 of the 80
    // x's; the two removed characters do not count towards the limit.
    const std::string shown = "<color=red>Big</color> <sprite=3>Win " + std::string(64 - 37, 'x');
    EXPECT_EQ(ads->adName->text(), shown);
    // The label splits its text into runs where it obeys markup, so a single text run without a
    // colour shows that the tags were taken literally. The size is asserted first because the
    // lines below index the run.
    ASSERT_EQ(ads->adName->Runs().size(), 1u) << "no tag of the name is obeyed";
    EXPECT_EQ(ads->adName->Runs()[0].kind, RichRun::Kind::Text);
    EXPECT_EQ(ads->adName->Runs()[0].text, shown);
    EXPECT_FALSE(ads->adName->Runs()[0].color.has_value());
}

TEST_F(Promo, AFailedDownloadIsTriedAgainAtTheNextActivation) {
    // The port is kept because the panel's base address is fixed when it is built; the server has
    // to come back on the same one for the second attempt to find it.
    const uint16_t port = server.Port();
    const std::string base = server.Base("ok");
    server.Stop();
    AdsSystem* ads = Panel(base);
    Show();
    ASSERT_TRUE(DownloadsEnded());
    ExpectUnchanged(*ads);
    Hide();

    ASSERT_TRUE(server.Start(port)) << server.Error();
    Serve("ok", "Star Tiles_com.example.startiles");
    Show();
    ASSERT_TRUE(DownloadsEnded());
    EXPECT_TRUE(ads->isDownloadDone);
    EXPECT_EQ(ads->adName->text(), "Star Tiles");
    EXPECT_EQ(ads->adLogo->texture->name, base + "ad_logo.png");
    const Json fetches = LogLine()["fetches"];
    // One from the first activation, whose failed logo stopped it before the content, and two from
    // the second. No log was read in between, so all three are reported here in the order they
    // were made.
    ASSERT_EQ(fetches.size(), 3u) << fetches.dump();
    EXPECT_EQ(fetches[0]["result"], "network-error");
    EXPECT_EQ(fetches[1]["result"], "ok");
    EXPECT_EQ(fetches[2]["result"], "ok");
}

TEST_F(Promo, HttpErrorStatusesLeaveThePanelUnchanged) {
    struct Case {
        std::string file;
        int status;
    };
    const std::vector<Case> cases = {{"ad_logo.png", 404}, {"ad_logo.png", 500}, {"ad_content.txt", 404}, {"ad_content.txt", 500}};
    std::vector<AdsSystem*> panels;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string folder = Numbered("s", i);
        Serve(folder, "Star Tiles_com.example.startiles");
        // Replaces one of the two good files just served, so in each case exactly one request can
        // fail.
        server.Serve("/" + folder + "/" + cases[i].file, Body("<html>error</html>", cases[i].status));
        panels.push_back(Panel(server.Base(folder)));
    }
    Show();
    ASSERT_TRUE(DownloadsEnded());
    const Json log = LogLine();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file + " " + std::to_string(cases[i].status));
        const std::string folder = Numbered("s", i);
        // Where the content fails, the logo has already arrived with status 200, and it must still
        // not be shown.
        ExpectUnchanged(*panels[i]);
        const Json* failed = Fetch(log, server.Base(folder) + cases[i].file);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ((*failed)["result"], "http-error");
        EXPECT_EQ((*failed)["status"], cases[i].status);
        // A failed logo means the content is not asked for (0); a failed content was asked for
        // once (1) and not retried within the same activation.
        EXPECT_EQ(server.Count("/" + folder + "/ad_content.txt"), cases[i].file == "ad_logo.png" ? 0 : 1);
    }
}

TEST_F(Promo, OnlyAServerTheGameTrustsIsAsked) {
    // A certificate of a CA the game was not told of, and the test CA itself when only the system's store counts.
    TlsTestServer stranger(certs.other);
    ASSERT_TRUE(stranger.Start()) << stranger.Error();
    stranger.Serve("/ok/ad_logo.png", Body(png));
    stranger.Serve("/ok/ad_content.txt", Body("Star Tiles_com.example.startiles"));
    Serve("ok", "Star Tiles_com.example.startiles");
    AdsSystem* otherCa = Panel(stranger.Base("ok"));
    // Built without the test CA, so the same server that other tests download from has to be
    // refused here.
    AdsSystem* systemOnly = Panel(server.Base("ok"), false);
    Show();
    ASSERT_TRUE(DownloadsEnded());
    for (AdsSystem* ads : {otherCa, systemOnly}) ExpectUnchanged(*ads);
    EXPECT_TRUE(stranger.Requests().empty()) << "no request is sent before the certificate is trusted";
    EXPECT_TRUE(server.Requests().empty());
    const Json fetches = LogLine()["fetches"];
    ASSERT_EQ(fetches.size(), 2u);
    for (const auto& f : fetches) {
        EXPECT_EQ(f["result"], "network-error");
        EXPECT_NE(f["error"].get<std::string>().find("not trusted"), std::string::npos) << f.dump();
    }
}

// Both folders redirect to the same logo on the same host and port, and differ only in the scheme
// of the Location header.
TEST_F(Promo, RedirectsAreFollowedOnlyToHttps) {
    const std::string origin = "127.0.0.1:" + std::to_string(server.Port());
    Serve("ok", "Star Tiles_com.example.startiles");
    Route toHttp = Body("");
    toHttp.status = 302;
    toHttp.headers = {{"Location", "http://" + origin + "/ok/ad_logo.png"}};
    server.Serve("/plain/ad_logo.png", toHttp);
    Route toHttps = toHttp;
    toHttps.headers = {{"Location", "https://" + origin + "/ok/ad_logo.png"}};
    server.Serve("/moved/ad_logo.png", toHttps);
    server.Serve("/moved/ad_content.txt", Body("Star Tiles_com.example.startiles"));
    // The plain folder has a valid content as well, so nothing but the refused redirect can keep
    // that panel from being filled.
    server.Serve("/plain/ad_content.txt", Body("Star Tiles_com.example.startiles"));
    AdsSystem* plain = Panel(server.Base("plain"));
    AdsSystem* moved = Panel(server.Base("moved"));
    Show();
    ASSERT_TRUE(DownloadsEnded());

    ExpectUnchanged(*plain);
    EXPECT_EQ(server.Count("/plain/ad_content.txt"), 0);
    EXPECT_TRUE(moved->isDownloadDone) << "a redirect to https is followed";
    EXPECT_EQ(server.Count("/ok/ad_logo.png"), 1) << "only the https redirect reached its target";
    const Json fetches = LogLine()["fetches"];
    // Set only when the fetch is found and gives the expected reason; without the flag the loop
    // would pass even if the log had no such fetch.
    bool refused = false;
    for (const auto& f : fetches)
        if (f["url"] == server.Base("plain") + "ad_logo.png") {
            EXPECT_EQ(f["result"], "network-error");
            refused = f["error"].get<std::string>().find("not https") != std::string::npos;
        }
    EXPECT_TRUE(refused) << fetches.dump();
}

// The downloads run into two kinds of limit: a byte limit per file, kLogoBytes or kContentBytes,
// and a timeout of 10 s for a transfer that stays small but does not finish.
TEST_F(Promo, HugeAndTricklingAnswersEndWithinTheLimitsWhileFramesGoOn) {
    struct Case {
        std::string name;
        std::string file;
        Route route;
        std::string error;   // part of the fetch's error
        size_t limit;
    };
    Route huge;
    huge.generatedBytes = 50u << 20;
    // With no length announced, the client cannot refuse from the header and has to count what
    // arrives.
    Route hugeUnannounced = huge;
    hugeUnannounced.announceLength = false;
    Route trickle;
    trickle.trickle = true;
    trickle.body = png;
    // The 33 bytes before the x's put this text 33 bytes over the limit. Its first two fields are
    // valid and the third is ignored, so a client that cut the text at the limit instead of
    // failing would wrongly fill the panel.
    Route longText = Body("Star Tiles_com.example.startiles_" + std::string(AdsSystem::kContentBytes, 'x'));
    longText.announceLength = false;
    const std::vector<Case> cases = {
        {"huge", "ad_logo.png", huge, "longer than", AdsSystem::kLogoBytes},
        {"unannounced", "ad_logo.png", hugeUnannounced, "longer than", AdsSystem::kLogoBytes},
        {"longtext", "ad_content.txt", longText, "longer than", AdsSystem::kContentBytes},
        {"trickle", "ad_logo.png", trickle, "within 10 s", AdsSystem::kLogoBytes},
    };
    std::vector<AdsSystem*> panels;
    for (const auto& c : cases) {
        Serve(c.name, "Star Tiles_com.example.startiles");
        server.Serve("/" + c.name + "/" + c.file, c.route);
        panels.push_back(Panel(server.Base(c.name)));
    }
    // A text exactly at its limit is still taken.
    const std::string atLimit = "Star Tiles_com.example.startiles_";
    // The padding is the limit less the 33 bytes already there, which gives exactly kContentBytes.
    Serve("atlimit", atLimit + std::string(AdsSystem::kContentBytes - atLimit.size(), 'x'));
    AdsSystem* fits = Panel(server.Base("atlimit"));
    Show();
    // Longer than the default 20 s, as the trickling logo alone takes its full 10 s to fail.
    ASSERT_TRUE(DownloadsEnded(30));

    EXPECT_TRUE(fits->isDownloadDone);
    const Json log = LogLine();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectUnchanged(*panels[i]);
        const Json* f = Fetch(log, server.Base(cases[i].name) + cases[i].file);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ((*f)["result"], "network-error");
        EXPECT_NE((*f)["error"].get<std::string>().find(cases[i].error), std::string::npos) << f->dump();
        EXPECT_LE((*f)["bytes"].get<size_t>(), cases[i].limit);
        // Polled, not waited for: the frames went on while the answer was coming.
        EXPECT_GT((*f)["end"].get<double>(), (*f)["t"].get<double>());
    }
    // The trickle kept its request open for the whole timeout, and the frames went on meanwhile.
    const Json* trickled = Fetch(log, server.Base("trickle") + "ad_logo.png");
    ASSERT_NE(trickled, nullptr);
    EXPECT_GT((*trickled)["end"].get<double>() - (*trickled)["t"].get<double>(), 1.0);
    // The client stopped reading: the server never got its 50 MB out.
    int hugeEnded = 0;
    // The server may notice a closed connection later than the client ends its fetch, so the test
    // waits for both. The count restarts at each poll because the whole list is gone through
    // again.
    ASSERT_TRUE(FramesUntil([&] {
        hugeEnded = 0;
        for (const auto& c : server.EndedConnections())
            if (c.path == "/huge/ad_logo.png" || c.path == "/unannounced/ad_logo.png") ++hugeEnded;
        return hugeEnded == 2;
    }, 10));
    for (const auto& c : server.EndedConnections())
        if (c.path == "/huge/ad_logo.png" || c.path == "/unannounced/ad_logo.png") {
            EXPECT_TRUE(c.peerLeft) << c.path;
            // Compared with the full size and not with the client's limit, because the server can
            // hand the socket more bytes than the client ever reads.
            EXPECT_LT(c.bodyBytesSent, 50u << 20) << c.path;
        }
}

// Each side may be at most 2048 pixels. The wide and tall pictures exceed that by one pixel in one
// direction, and are one pixel in the other so that the files stay small.
TEST_F(Promo, ALogoThatIsNoImageOrTooLargeLeavesThePanelUnchanged) {
    // Serves twice: whole, as the largest width still accepted, and cut in half, as a picture that
    // starts correctly but has its data missing.
    const std::string good = SolidPng(2048, 1, 0xffffffff);
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"text", "this is not a picture"},
        {"wide", SolidPng(2049, 1, 0xffffffff)},
        {"tall", SolidPng(1, 2049, 0xffffffff)},
        {"cut", good.substr(0, good.size() / 2)},
    };
    std::vector<AdsSystem*> panels;
    for (const auto& [folder, logo] : bad) {
        Serve(folder, "Star Tiles_com.example.startiles", logo);
        panels.push_back(Panel(server.Base(folder)));
    }
    Serve("edge", "Star Tiles_com.example.startiles", good);
    AdsSystem* edge = Panel(server.Base("edge"));
    Show();
    ASSERT_TRUE(DownloadsEnded());
    const Json fetches = LogLine()["fetches"];
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i].first);
        ExpectUnchanged(*panels[i]);
        EXPECT_EQ(server.Count("/" + bad[i].first + "/ad_content.txt"), 0);
        for (const auto& f : fetches)
            if (f["url"] == server.Base(bad[i].first) + "ad_logo.png") {
                // The transfer itself succeeded; "bad-data" sets a picture that cannot be used
                // apart from the HTTP and network failures.
                EXPECT_EQ(f["result"], "bad-data") << f.dump();
            }
    }
    EXPECT_TRUE(edge->isDownloadDone) << "2048 pixels a side is still shown";
    EXPECT_EQ(edge->adLogo->texture->width, 2048);
}

// A logo that arrives one byte a second, so the download is surely still running when the test acts.
struct PromoMidDownload : PromoFixture {
    AdsSystem* ads = nullptr;
    void SetUp() override {
        PromoFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a server or an engine that may not exist.
        if (HasFatalFailure()) return;
        Serve("slow", "Star Tiles_com.example.startiles");
        Route trickle;
        trickle.trickle = true;
        trickle.body = png;
        server.Serve("/slow/ad_logo.png", trickle);
        ads = Panel(server.Base("slow"));
        Show();
        // Waiting for the server's count makes sure the request has really reached it; otherwise a
        // test could act before there is any transfer to break off.
        ASSERT_TRUE(FramesUntil([this] { return server.Count("/slow/ad_logo.png") == 1; }, 10));
        t->Frames(3);
        // Exactly one, the logo's: the content is not asked for until the logo is complete.
        ASSERT_EQ(Http().LiveRequests(), 1u);
    }
    // The server saw the client close the logo's connection before the body was out.
    bool ServerSawTheClientLeave() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            for (const auto& c : server.EndedConnections())
                if (c.path == "/slow/ad_logo.png" && c.peerLeft) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_F(PromoMidDownload, DeactivatingThePanelAbandonsTheDownloadAndTheNextActivationStartsAgain) {
    Hide();
    // Checked with no frame in between, so the release has to happen during the deactivation
    // itself and not at a later update.
    EXPECT_EQ(Http().LiveRequests(), 0u) << "released as the panel goes";
    const Json fetches = LogLine()["fetches"];
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0]["result"], "abandoned");
    EXPECT_TRUE(ServerSawTheClientLeave());

    // Replaces the trickle with an answer sent at once, so that the second attempt can finish.
    server.Serve("/slow/ad_logo.png", Body(png));
    Show();
    ASSERT_TRUE(DownloadsEnded());
    EXPECT_EQ(server.Count("/slow/ad_logo.png"), 2) << "the next activation starts again from the logo";
    EXPECT_TRUE(ads->isDownloadDone);
}

TEST_F(PromoMidDownload, DestroyingThePanelReleasesItsRequest) {
    ads->gameObject->Destroy();
    // Unlike hiding, destroying is given one frame before the check. From here on the ads pointer
    // must not be used.
    t->Frames(1);
    EXPECT_EQ(Http().LiveRequests(), 0u);
    const Json fetches = LogLine()["fetches"];
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0]["result"], "abandoned");
    EXPECT_TRUE(ServerSawTheClientLeave());
}

TEST_F(PromoMidDownload, QuittingTheAppEndsTheTransfer) {
    Log::SetListener({});
    // The script runner was built on the engine, so it goes first, in the same order as in
    // TearDown. TearDown still runs afterwards and finds both pointers empty, which reset()
    // accepts.
    script.reset();
    t.reset();   // the engine, its scene and its HTTP client, as the app's exit does
    EXPECT_TRUE(ServerSawTheClientLeave());
    // Checked after the wait above, since the server needs a moment to see the connection close.
    EXPECT_EQ(server.OpenConnections(), 0);
}

}  // namespace
}  // namespace kf::test
