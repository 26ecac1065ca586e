// What the live URL source tells from the bytes and headers of a download: the subtype that the
// first bytes or the MIME type show, and the reference a playlist (M3U, PLS, ASX) names. Pure
// functions over bounded text, shared by the source and its fuzz target.
#pragma once

#include <objbase.h>
#include <uuids.h>

#include <cstddef>
#include <string>

namespace live {

inline constexpr GUID kSubtypeOgg = ::zr::detail::ParseGuid("D2855FA9-61A7-4DB0-B979-71F297C17A04");
inline constexpr GUID kSubtypeAsx = ::zr::detail::ParseGuid("D51BD5AE-7548-11CF-A520-0080C77EF58A");
inline constexpr GUID kSubtypeM3u = ::zr::detail::ParseGuid("A98C8400-4181-11D1-A520-00A0D10129C0");
inline constexpr GUID kSubtypeM3u2 = ::zr::detail::ParseGuid("640999A0-A946-11D0-A520-000000000000");
inline constexpr GUID kSubtypePls = ::zr::detail::ParseGuid("054BFCF3-CF3E-44F2-B323-C3955448DB15");
inline constexpr GUID kSubtypeAsf = ::zr::detail::ParseGuid("3DB80F90-9412-11D1-ADED-0000F8754B99");
inline constexpr GUID kSubtypeMidi = ::zr::detail::ParseGuid("7364696D-0000-0010-8000-00AA00389B71");

// The playlist text kept from the start of a download (the rest is ignored).
inline constexpr size_t kMaxPlaylistText = 1023;

// The subtype the first n bytes show by their own signature ("ICY 200", "OggS", "<ASX"), or
// GUID_NULL. `icyAnswer`: the server answered with an "ICY 200" status line.
GUID SniffSubtype(const BYTE* bytes, size_t n, bool icyAnswer);

// The subtype of a MIME type (exact text, parameters already cut), GUID_NULL for any other.
GUID MimeSubtype(const char* mime);

enum class Playlist { None, M3u, Pls, Asx };
Playlist PlaylistKind(REFGUID subtype);

// The reference the playlist text names (empty when none). At most kMaxPlaylistText bytes of the
// text are looked at.
std::string PlaylistReference(Playlist kind, const char* text, size_t n);

// The reference as a wide string (UTF-8; an invalid sequence is taken byte by byte as Latin-1).
std::u16string WidenReference(const std::string& text);

}  // namespace live
