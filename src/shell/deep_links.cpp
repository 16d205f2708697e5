#include "deep_links.hpp"

#include "shell_config.hpp"

#include <QUrl>

namespace tamsi::shell {

bool is_deep_link_url(QString const& text)
{
    QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String(DEEP_LINK_SCHEME);
}

DeepLinkService::DeepLinkService(QStringList const& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (is_deep_link_url(arguments[i]))
            m_current.append(arguments[i]);
    }
}

void DeepLinkService::handle_second_start(QStringList const& arguments)
{
    if (arguments.size() != 2 || !is_deep_link_url(arguments[1]))
        return;
    // The link is passed on as the user's text, so the page applies its own rules to exactly that.
    m_current = QStringList { arguments[1] };
    emit newUrls(m_current);
}

}
