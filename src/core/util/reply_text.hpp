#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace tamsi {

// Takes a text's pieces in order. A piece stays valid until the write that passes it returns.
class PieceSink {
public:
    virtual void put(std::string_view piece) = 0;

protected:
    ~PieceSink() = default;
};

// A text that writes itself piece by piece out of storage it keeps alive, such as a reply made of
// pieces of a mapped file: it reaches its reader without ever being copied into one string. Its
// pieces stay valid as long as the source does, so a reader may keep them instead of copying.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    virtual std::size_t size() const = 0;
    virtual void write(PieceSink& sink) const = 0;
    // Lets the system take back the memory behind the pieces where it can (the pages of a mapped
    // file) until they are read again. The text stays the same; a source of plain memory does
    // nothing.
    virtual void release_pages() const { }
};

// The JSON text of a command's reply: one string, or a source of pieces.
class ReplyText {
public:
    ReplyText(std::string text)
        : m_text(std::move(text))
    {
    }
    ReplyText(char const* text)
        : m_text(text)
    {
    }
    explicit ReplyText(std::shared_ptr<PieceSource const> source)
        : m_source(std::move(source))
    {
    }

    std::size_t size() const { return m_source ? m_source->size() : m_text.size(); }
    // Passes the text to `sink`: a plain string as one piece.
    void write(PieceSink& sink) const;
    // See PieceSource::release_pages.
    void release_pages() const
    {
        if (m_source)
            m_source->release_pages();
    }
    // The text as one string: a copy when it is made of pieces.
    std::string str() const&;
    std::string str() &&;

    friend bool operator==(ReplyText const& reply, std::string_view text);
    friend std::ostream& operator<<(std::ostream& out, ReplyText const& reply);

private:
    std::string m_text;
    std::shared_ptr<PieceSource const> m_source;
};

}
