#include "pack_staging.hpp"

#include "library.hpp"

#include <utility>

namespace tamsi {

StagingFolder::StagingFolder(FileSystem const& files, LibraryChange& change, std::filesystem::path root, std::filesystem::path path, StagingKind const& kind)
    : m_files(&files)
    , m_change(&change)
    , m_root(std::move(root))
    , m_path(std::move(path))
    , m_kind(&kind)
{
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : m_files(other.m_files)
    , m_change(other.m_change)
    , m_root(std::move(other.m_root))
    , m_path(std::move(other.m_path))
    , m_kind(other.m_kind)
    , m_owned(std::exchange(other.m_owned, false))
{
}

StagingFolder::~StagingFolder()
{
    if (!m_owned)
        return;
    // Best effort: the road's own error is what the user sees, and the next change clears the rest.
    (void)m_files->remove_all(m_path);
}

Result<StagingFolder> StagingFolder::make(FileSystem const& files, LibraryChange& change, std::string_view name, StagingKind const& kind)
{
    auto root = TAMSI_TRY(library_root(files));
    if (auto created = files.create_directories(root); !created)
        return failure(std::string(kind.create_library_error) + created.error());
    // Whatever an earlier change left here goes first; removing nothing is no error.
    auto path = root / path_from_utf8("." + std::string(name) + std::string(kind.suffix));
    if (auto removed = files.remove_all(path); !removed)
        return failure(std::string(kind.reset_error) + removed.error());
    if (auto created = files.create_directory(path); !created)
        return failure(std::string(kind.create_error) + created.error());
    return StagingFolder(files, change, std::move(root), std::move(path), kind);
}

Result<void> StagingFolder::commit_pack(std::string const& pack_id, std::string const& fingerprint)
{
    // The pack id's accepted form keeps its folder name a single path component.
    TAMSI_TRY_VOID(m_change->replace_pack_folder(m_path, m_root / path_from_utf8(pack_id), pack_id, fingerprint, m_kind->replace_error, m_kind->finish_error));
    m_owned = false;
    return {};
}

Result<void> save_library_change(FileSystem const& files, LibraryChange& change, LocalCatalog catalog)
{
    sort_packs_by_name(catalog.packs);
    // Until the catalog is saved, a failure or a crash puts the previous folders back.
    TAMSI_TRY_VOID(save_imported_catalog(files, catalog));
    change.finish_replacements();
    return {};
}

}
