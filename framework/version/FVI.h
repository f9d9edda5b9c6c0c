#pragma once

#include <string>

namespace orl::framework {

// The version information an executable carries in its .orlentis_version section (a block in
// the VS_VERSIONINFO layout). Whatever cannot be read stays 0 or empty; nothing throws.
class TFileVerInfo {
public:
    // `fileName` is a UTF-8 path.
    explicit TFileVerInfo(const std::string& fileName);

    int MajorVersion = 0;
    int MinorVersion = 0;
    int Release = 0;
    int Build = 0;
    std::string CompanyName;
    std::string ProductName;
    std::string ProductVersion;
    std::string FileVersion;
    std::string FileDescription;
    std::string InternalName;
    std::string OriginalFilename;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string Comments;
};

} // namespace orl::framework
