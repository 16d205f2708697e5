#include "archive_reader.hpp"

namespace tamsi {

// Tar archives carry Xcursor themes, which only the Linux build converts.
Result<std::unique_ptr<ArchiveReader>> open_tar_entries(std::span<unsigned char const>)
{
    return failure("tar archives cannot be imported on this system");
}

}
