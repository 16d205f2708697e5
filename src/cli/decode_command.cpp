#include "decode_command.hpp"

#include "catalog/catalog.hpp"
#include "cursor/cursor.hpp"
#include "platform.hpp"
#include "subcommands.hpp"
#include "util/json_record.hpp"
#include "util/siphash.hpp"
#include "util/utf8.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <istream>
#include <ostream>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

namespace tamsi {

// The decoded values in the form an installed pack stores them with its role.
template <>
struct JsonRecord<DecodedCursor> {
    static constexpr std::string_view EXPECTED = "struct DecodedCursor";
    static constexpr std::tuple FIELDS {
        json_field("preview", &DecodedCursor::preview),
        json_field("hover", &DecodedCursor::hover),
        json_field("hotspot", &DecodedCursor::hotspot),
    };
};

namespace {

// One input of a decode of many files: its line carries the file as given and, with --out, the
// folder its images went to; a file that fails carries its error instead of the images.
struct DecodedFile {
    std::string file;
    std::optional<std::string> folder;
    Result<DecodedCursor> cursor;
};

template <class Writer>
void write_key(Writer& writer, std::string_view key)
{
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

std::string decoded_cursor_json(DecodedCursor const& cursor)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_json_value(writer, cursor);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string decoded_file_json(DecodedFile const& decoded)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    write_key(writer, "file");
    write_json_value(writer, decoded.file);
    if (decoded.folder) {
        write_key(writer, "folder");
        write_json_value(writer, *decoded.folder);
    }
    if (decoded.cursor) {
        write_key(writer, "preview");
        write_json_value(writer, decoded.cursor->preview);
        write_key(writer, "hover");
        write_json_value(writer, decoded.cursor->hover);
        write_key(writer, "hotspot");
        write_json_value(writer, decoded.cursor->hotspot);
    } else {
        write_key(writer, "error");
        write_json_value(writer, decoded.cursor.error());
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Each input's images go to a folder named after its file; a name met before (arrow.cur of two
// packs) gets "-2", "-3" and so on, so no input overwrites another's images.
std::string unique_folder_name(std::string const& file_name, std::set<std::string>& taken)
{
    std::string name = file_name;
    for (int n = 2; !taken.insert(name).second; ++n)
        name = file_name + "-" + std::to_string(n);
    return name;
}

// Where a decode puts its images, with --out. The images are output that the command can make
// again, so they are written without a flush to disk: for a folder of cursors, hundreds of those
// flushes cost seconds. One file's images go into the folder itself, which is made only once the
// file has decoded, so a file that fails leaves nothing behind; with many files each gets a folder
// of its own inside it, which is made before any is decoded.
class ImageFolders {
public:
    ImageFolders(FileSystem const& file_system, std::filesystem::path out, std::vector<std::string> names)
        : m_file_system(file_system)
        , m_out(std::move(out))
        , m_names(std::move(names))
    {
    }

    // Creates and opens the output folder, once; later calls answer as the first did.
    Result<OutputFolder const*> opened()
    {
        std::call_once(m_once, [&] {
            if (auto created = m_file_system.create_directories(m_out); !created) {
                m_opened = failure("Could not create " + shown_path(m_out) + ": " + created.error());
                return;
            }
            auto opened = m_file_system.open_output_folder(m_out);
            if (!opened) {
                m_opened = failure("Could not open " + shown_path(m_out) + ": " + opened.error());
                return;
            }
            m_folder = std::move(*opened);
            m_opened = m_folder.get();
        });
        return m_opened;
    }

    // The folder of the input at `index` inside the output folder ("" for the folder itself).
    std::filesystem::path name(std::size_t index) const { return path_from_utf8(m_names[index]); }
    // That folder, as its line and messages name it.
    std::filesystem::path folder(std::size_t index) const { return m_names[index].empty() ? m_out : m_out / name(index); }

private:
    FileSystem const& m_file_system;
    std::filesystem::path m_out;
    std::vector<std::string> m_names;
    std::once_flag m_once;
    std::unique_ptr<OutputFolder> m_folder;
    Result<OutputFolder const*> m_opened { nullptr };
};

Result<void> write_png(OutputFolder const& out, std::filesystem::path const& relative, std::span<std::uint8_t const> png,
    std::filesystem::path const& folder)
{
    std::span<char const> bytes(reinterpret_cast<char const*>(png.data()), png.size());
    if (auto written = out.write_file(relative, bytes); !written)
        return failure("Could not write " + shown_path(folder / relative.filename()) + ": " + written.error());
    return {};
}

Result<void> write_images(ImageFolders& folders, std::size_t index, DecodedCursorPngs const& cursor)
{
    auto const* out = TAMSI_TRY(folders.opened());
    auto name = folders.name(index);
    auto folder = folders.folder(index);
    if (!name.empty()) {
        if (auto created = out->create_directory(name); !created)
            return failure("Could not create " + shown_path(folder) + ": " + created.error());
    }
    TAMSI_TRY_VOID(write_png(*out, name / "preview.png", cursor.preview, folder));
    TAMSI_TRY_VOID(write_png(*out, name / "hover.png", cursor.hover, folder));
    return {};
}

// A cursor theme names one image many times, an alias per cursor name, so a folder of cursors
// often holds the same file under several names. Each distinct file is decoded once per run and
// its copies reuse its images. Decoding depends on the bytes and, of the name, only on whether it
// ends in ".ani" (the same bytes may be a still and an animated cursor), so those two are the key.
// The bytes are kept as a 128-bit fingerprint, not whole, which would hold every file in memory:
// with keys drawn for each run, two different files share one by a chance of about 2^-128.
class DecodedContents {
public:
    DecodedContents()
    {
        std::random_device random;
        for (auto& key : m_keys)
            key = (std::uint64_t { random() } << 32) | random();
    }

    // The images of `content`; the result lives as long as this object.
    Result<DecodedCursorPngs> const& decode(std::string const& content, std::string_view file_name)
    {
        std::uint64_t ani = lower_extension(file_name) == "ani";
        Fingerprint fingerprint { siphash13(m_keys[0], m_keys[1] ^ ani, content), siphash13(m_keys[2], m_keys[3] ^ ani, content) };
        Entry* entry;
        {
            std::lock_guard lock(m_mutex);
            // Nodes never move, so the entry stays where it is once the lock is gone.
            entry = &m_entries[fingerprint];
        }
        // A copy met on another thread while its first file is still being decoded waits for it.
        std::lock_guard lock(entry->mutex);
        if (!entry->pngs)
            entry->pngs.emplace(decode_cursor_pngs(std::as_bytes(std::span(content)), file_name));
        return *entry->pngs;
    }

private:
    using Fingerprint = std::pair<std::uint64_t, std::uint64_t>;
    struct FingerprintHash {
        std::size_t operator()(Fingerprint const& fingerprint) const { return fingerprint.first; }
    };
    struct Entry {
        std::mutex mutex;
        std::optional<Result<DecodedCursorPngs>> pngs;
    };

    std::array<std::uint64_t, 4> m_keys;
    std::mutex m_mutex;
    std::unordered_map<Fingerprint, Entry, FingerprintHash> m_entries;
};

// One input of a decode: its images go from the encoder, or from an earlier copy of the same file,
// straight to their files, and its line carries them as data URLs.
Result<DecodedCursor> decode_and_write_images(FileSystem const& file_system, std::filesystem::path const& path, DecodedContents& contents,
    ImageFolders* folders, std::size_t index)
{
    auto content = TAMSI_TRY(read_file_naming_path(file_system, path, MAX_CURSOR_FILE_BYTES));
    auto const& pngs = contents.decode(content, utf8_from_path(path.filename()));
    if (!pngs)
        return failure(pngs.error());
    if (folders)
        TAMSI_TRY_VOID(write_images(*folders, index, *pngs));
    return cursor_with_data_urls(*pngs);
}

DecodedFile decode_and_write(FileSystem const& file_system, std::string const& file, DecodedContents& contents, ImageFolders* folders,
    std::size_t index)
{
    DecodedFile decoded { file, std::nullopt, decode_and_write_images(file_system, path_from_utf8(file), contents, folders, index) };
    if (decoded.cursor && folders)
        decoded.folder = utf8_from_path(folders->folder(index));
    return decoded;
}

// How a decode reports each file.
enum class LineForm {
    // One file: its decoded values alone, and an error only on standard error, as it is.
    Cursor,
    // Many files: a line each that names its file (and folder) and carries its values or its
    // error, which also goes to standard error after the file's name.
    File,
};

// The lines of a decode, printed in the order the files were given. Each thread hands in the files
// it has done; the one that hands in the file whose line is due prints that line and every line
// already waiting behind it, so no thread waits for another.
class OrderedLines {
public:
    OrderedLines(std::size_t count, LineForm form, std::ostream& output, std::ostream& errors)
        : m_form(form)
        , m_waiting(count)
        , m_output(output)
        , m_errors(errors)
    {
    }

    void hand_in(std::size_t index, DecodedFile const& decoded)
    {
        Line line;
        if (m_form == LineForm::File) {
            line.json = decoded_file_json(decoded);
            if (!decoded.cursor)
                line.error = decoded.file + ": " + decoded.cursor.error();
        } else if (decoded.cursor) {
            line.json = decoded_cursor_json(*decoded.cursor);
        } else {
            line.error = decoded.cursor.error();
        }
        std::lock_guard lock(m_mutex);
        m_waiting[index] = std::move(line);
        for (; m_next < m_waiting.size() && m_waiting[m_next]; ++m_next) {
            if (m_waiting[m_next]->error) {
                m_errors << *m_waiting[m_next]->error << '\n';
                m_failed = true;
            }
            if (!m_waiting[m_next]->json.empty())
                m_output << m_waiting[m_next]->json << '\n';
            m_waiting[m_next].reset();
        }
    }

    // Whether any file failed; read once every thread is done.
    bool failed() const { return m_failed; }

private:
    struct Line {
        std::string json;
        std::optional<std::string> error;
    };

    LineForm m_form;
    std::mutex m_mutex;
    std::vector<std::optional<Line>> m_waiting;
    std::size_t m_next { 0 };
    bool m_failed { false };
    std::ostream& m_output;
    std::ostream& m_errors;
};

// The files are decoded on one thread per processor, this one included, and their lines printed
// in the order given, each as soon as it and those before it are done. A file that fails does not
// stop the others, and the exit status is 1 once every file has been tried.
int decode_files(FileSystem const& file_system, std::vector<std::string> const& files, std::optional<std::string> const& out, std::ostream& output,
    std::ostream& errors)
{
    bool const one = files.size() == 1;
    std::optional<ImageFolders> folders;
    if (out) {
        std::vector<std::string> names;
        std::set<std::string> taken;
        for (auto const& file : files)
            names.push_back(one ? std::string() : unique_folder_name(utf8_from_path(path_from_utf8(file).filename()), taken));
        folders.emplace(file_system, path_from_utf8(*out), std::move(names));
        if (!one) {
            if (auto opened = folders->opened(); !opened) {
                errors << opened.error() << '\n';
                return 1;
            }
        }
    }
    OrderedLines lines(files.size(), one ? LineForm::Cursor : LineForm::File, output, errors);
    DecodedContents contents;
    std::atomic<std::size_t> next { 0 };
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++)
            lines.hand_in(i, decode_and_write(file_system, files[i], contents, folders ? &*folders : nullptr, i));
    };
    std::size_t thread_count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, files.size());
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < thread_count; ++t)
            helpers.emplace_back(work);
        work();
    }
    return lines.failed() ? 1 : 0;
}

}

int run_decode(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    std::vector<std::string> files;
    std::optional<std::string> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--out") {
            if (i + 1 == arguments.size())
                return usage_error(errors, "--out needs a folder");
            out = arguments[++i];
        } else {
            files.push_back(arguments[i]);
        }
    }
    if (files.empty())
        return usage_error(errors, "decode needs a cursor file");

    return decode_files(native_platform().files, files, out, output, errors);
}

}
