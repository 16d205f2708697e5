/*
 * Delivers a reply that is either held text or a source that writes itself in pieces. Both forms
 * go through the same sink interface, so streaming a source needs no full copy, while asking for a
 * string gathers the pieces into one buffer.
 */
#include "reply_text.hpp"

#include "large_buffer.hpp"

#include <cstring>
#include <ostream>

namespace tamsi {

namespace {

class CopyingSink final : public PieceSink {
public:
    explicit CopyingSink(char* out)
        : m_out(out)
    {
    }
    // Checks no bounds: the buffer must have room for all pieces together.
    void put(std::string_view piece) override
    {
        // An empty piece may have no storage at all, and memcpy's pointers must never be null.
        if (piece.empty())
            return;
        std::memcpy(m_out, piece.data(), piece.size());
        m_out += piece.size();
    }

private:
    char* m_out;
};

class StreamSink final : public PieceSink {
public:
    explicit StreamSink(std::ostream& out)
        : m_out(out)
    {
    }
    void put(std::string_view piece) override { m_out.write(piece.data(), static_cast<std::streamsize>(piece.size())); }

private:
    std::ostream& m_out;
};

}

void ReplyText::write(PieceSink& sink) const
{
    if (m_source)
        m_source->write(sink);
    else
        sink.put(m_text);
}

std::string ReplyText::str() const&
{
    if (!m_source)
        return m_text;
    std::string text;
    // The source must write exactly size() bytes, since that many are kept as the text.
    text.resize_and_overwrite(m_source->size(), [&](char* out, std::size_t size) {
        // Given before the copy, because filling the buffer is what touches its pages.
        advise_large_buffer(out, size);
        CopyingSink sink(out);
        m_source->write(sink);
        return size;
    });
    return text;
}

std::string ReplyText::str() &&
{
    if (!m_source)
        return std::move(m_text);
    return static_cast<ReplyText const&>(*this).str();
}

bool operator==(ReplyText const& reply, std::string_view text)
{
    // Compared as views: a string would also convert to ReplyText and call this again.
    if (!reply.m_source)
        return std::string_view(reply.m_text) == text;
    // Comparing sizes first avoids building the whole text when the lengths already differ.
    return reply.size() == text.size() && std::string_view(reply.str()) == text;
}

std::ostream& operator<<(std::ostream& out, ReplyText const& reply)
{
    StreamSink sink(out);
    reply.write(sink);
    return out;
}

}
