#pragma once

#include "util/reply_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tamsi::testing {

// A text handed out in pieces of `bytes` bytes each, cut wherever that falls: inside strings,
// escapes and characters alike.
class CutText final : public PieceSource {
public:
    CutText(std::string text, std::size_t bytes)
        : m_text(std::move(text))
        , m_bytes(bytes)
    {
    }
    std::size_t size() const override { return m_text.size(); }
    void write(PieceSink& sink) const override
    {
        for (std::size_t at = 0; at < m_text.size(); at += m_bytes)
            sink.put(std::string_view(m_text).substr(at, m_bytes));
    }

private:
    std::string m_text;
    std::size_t m_bytes;
};

}
