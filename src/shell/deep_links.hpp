#pragma once

#include <QObject>
#include <QStringList>

namespace tamsi::shell {

// True when `text` parses as a URL whose scheme is the program's deep-link scheme.
bool is_deep_link_url(QString const& text);

// Knows the deep links of the current start and announces the ones that arrive later.
class DeepLinkService : public QObject {
    Q_OBJECT
public:
    // `arguments` is the start's argument list, the program path first.
    explicit DeepLinkService(QStringList const& arguments);

    // The current links: those of the start, or the last one a second start brought. Empty when
    // there are none.
    QStringList const& current() const { return m_current; }

    // A second start's argument list (the program path first). Exactly one argument that is a deep
    // link becomes the current link and is announced; any other list changes nothing.
    void handle_second_start(QStringList const& arguments);

signals:
    void newUrls(QStringList const& urls);

private:
    QStringList m_current;
};

}
