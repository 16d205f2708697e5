/*
 * Checks which links the service takes from the program's own start and which it accepts from a
 * second start. A link that is accepted is both announced through newUrls and kept as the current
 * one.
 */
#include "deep_links.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tamsi::shell {

TEST(DeepLinks, TheStartsLinksAreItsArgumentsOfTheScheme)
{
    // The scheme alone decides, so "tamsicursors:x" counts without any slashes, while the program
    // path, the option and the https address are dropped.
    DeepLinkService service({ "/opt/tamsi-cursors", "--verbose", "tamsicursors://apply/neon", "https://example.com/", "tamsicursors:x" });
    EXPECT_EQ(service.current(), (QStringList { "tamsicursors://apply/neon", "tamsicursors:x" }));
    EXPECT_TRUE(DeepLinkService({ "/opt/tamsi-cursors" }).current().isEmpty());
}

TEST(DeepLinks, OnlyASecondStartWithExactlyOneLinkIsAnnounced)
{
    struct Case {
        QStringList arguments;
        bool announced;
    };
    std::vector<Case> const cases {
        { { "exe", "tamsicursors://apply/neon" }, true },
        // Any URL of the scheme counts here; the page decides whether it is an apply link.
        { { "exe", "tamsicursors://apply/Upper/" }, true },
        { { "exe" }, false },
        { { "exe", "tamsicursors://apply/a", "tamsicursors://apply/b" }, false },
        { { "exe", "https://example.com/" }, false },
        { { "exe", "not a url at all" }, false },
    };
    for (Case const& test : cases) {
        // A new service for each case, with a link of its own, so that a refused second start can
        // be seen to leave that link in place.
        DeepLinkService service({ "exe", "tamsicursors://apply/start" });
        std::vector<QStringList> announced;
        // The lambda runs directly within handle_second_start, so the list can be checked right
        // after the call, without an event loop.
        QObject::connect(&service, &DeepLinkService::newUrls, [&](QStringList const& urls) { announced.push_back(urls); });
        service.handle_second_start(test.arguments);
        if (test.announced) {
            EXPECT_EQ(announced, (std::vector<QStringList> { { test.arguments[1] } })) << test.arguments.join(' ').toStdString();
            EXPECT_EQ(service.current(), QStringList { test.arguments[1] });
        } else {
            EXPECT_TRUE(announced.empty()) << test.arguments.join(' ').toStdString();
            EXPECT_EQ(service.current(), QStringList { "tamsicursors://apply/start" });
        }
    }
}

}
