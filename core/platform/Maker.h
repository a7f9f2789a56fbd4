#pragma once

// The maker's web site, in one place: the caption default, the web panel pages and the
// about window's link are all derived from it.
namespace maker
{
inline constexpr const char* kSiteAddress = "http://www.zorvexsoft.com";
inline constexpr const char* kSiteHost = "www.zorvexsoft.com";
inline constexpr const char* kEmail = "support@zorvexsoft.com";
inline constexpr const char* kName = "Zorvex Soft";
// The program's name as its users read it (UTF-8): the title of its message boxes.
inline constexpr const char* kProductName = "Zorvex摄像头录像助手";
inline constexpr const char* kVersion = "1.0";
// The program's id on the desktop, the maker's domain reversed: its desktop entry is
// "<id>.desktop" and its AppStream file "<id>.metainfo.xml" (packaging/).
inline constexpr const char* kAppId = "com.zorvexsoft.vidorra";
} // namespace maker
