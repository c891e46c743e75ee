/*
 * Identifies an uploaded file's format and pixel size from its leading bytes and decides which
 * placement programs accept it. probe picks a reader by signature: PNG takes the size from its
 * IHDR chunk, JPEG walks marker segments to the first start-of-frame, and ISO media is recognised
 * by a box type at offset 4 with no size read. check then compares that probe with the declared
 * content type and, for images, with each program's minimum size, putting every program of the
 * usage into either the approved or the failed list.
 */
#include "sim/media_checks.hpp"

namespace talvex::sim::media {
namespace {

std::uint32_t be32(std::string_view s, std::size_t at) {
  // Big-endian read of four bytes; the caller must ensure at + 3 is inside the view. Each byte
  // goes through uint8_t so that a signed char above 0x7F does not sign-extend into the upper
  // bits.
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}
int be16(std::string_view s, std::size_t at) {
  return (int(std::uint8_t(s[at])) << 8) | int(std::uint8_t(s[at + 1]));
}

Probe probe_png(std::string_view h) {
  // Width and height stay empty when the header is short or the chunk at offset 12 is not IHDR,
  // which later fails every image program.
  Probe p{"png", {}, {}};
  // Signature, then the IHDR chunk: length (13), type, width, height.
  if (h.size() >= 24 && h.substr(12, 4) == "IHDR") {
    // Offset 16 is 8 signature bytes plus the chunk's 4-byte length and 4-byte type; height
    // follows at 20.
    p.width = static_cast<int>(be32(h, 16));
    p.height = static_cast<int>(be32(h, 20));
  }
  return p;
}

Probe probe_jpeg(std::string_view h) {
  Probe p{"jpeg", {}, {}};
  std::size_t i = 2;
  // Keeping i + 9 below the size guarantees that bytes i through i + 8 exist, which the
  // frame-header read of width at i + 7 and i + 8 needs.
  while (i + 9 < h.size()) {
    if (std::uint8_t(h[i]) != 0xFF)
      break;
    const int marker = std::uint8_t(h[i + 1]);
    if (marker == 0xFF) { // fill byte
      ++i;
      continue;
    }
    const int len = be16(h, i + 2);
    // Start-of-frame markers carry the size; DHT (C4), JPG (C8) and DAC (CC) do not.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // A frame header is marker (2), length (2), precision (1), height (2), width (2). For
      // example, a frame marker at i = 2 has its height in bytes 7–8 and its width in bytes 9–10.
      p.height = be16(h, i + 5);
      p.width = be16(h, i + 7);
      return p;
    }
    if (marker == 0xDA || len < 2)
      break; // image data begins without a frame header: damaged
    // The segment length counts its own two bytes but not the marker's, so a marker at 2 with
    // length 16 puts the next marker at 20.
    i += 2 + static_cast<std::size_t>(len);
  }
  return p;
}

bool is_iso_media(std::string_view h) {
  if (h.size() < 12)
    return false;
  const std::string_view box = h.substr(4, 4);
  return box == "ftyp" || box == "moov" || box == "mdat" || box == "wide" || box == "free";
}

struct Program {
  const char *name;
  int min_width, min_height;
};

// The programs each usage serves, with the smallest image each accepts.
std::vector<Program> programs_for(const std::string &sub_type) {
  if (sub_type == "LOGO")
    return {{"SPONSORED_BRANDS_LOGO", 400, 400}};
  if (sub_type == "LIFESTYLE_IMAGE")
    return {{"SPONSORED_BRANDS_CUSTOM_IMAGE", 1200, 628}};
  if (sub_type == "BACKGROUND_VIDEO")
    return {{"SPONSORED_BRANDS_VIDEO", 0, 0}, {"SPONSORED_DISPLAY_VIDEO", 0, 0}};
  // Any other usage, including an empty one, is treated as a display image.
  return {{"SPONSORED_DISPLAY_IMAGE", 300, 250}};
}

std::string format_of(const std::string &content_type) {
  if (content_type == "image/png")
    return "png";
  if (content_type == "image/jpeg")
    return "jpeg";
  if (content_type == "video/mp4" || content_type == "video/quicktime")
    return "mp4";
  // No probe format equals "?", so an unrecognised content type fails every program.
  return "?";
}

} // namespace

Probe probe(std::string_view head) {
  if (head.size() >= 8 && head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
    return probe_png(head);
  if (head.size() >= 3 && head.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3))
    return probe_jpeg(head.substr(0, std::min<std::size_t>(head.size(), 65536)));
  if (is_iso_media(head))
    return {"mp4", {}, {}};
  return {};
}

CheckOutcome check(const Probe &p, const std::string &content_type, const std::string &sub_type) {
  CheckOutcome out;
  out.width = p.width;
  out.height = p.height;
  const bool matches = !p.format.empty() && p.format == format_of(content_type);
  // Minimum sizes apply only to PNG and JPEG; for any other format, a match with the declared type
  // alone decides.
  const bool image = p.format == "png" || p.format == "jpeg";
  for (const Program &prog : programs_for(sub_type)) {
    bool ok = matches;
    if (ok && image)
      ok = p.width && p.height && *p.width >= prog.min_width && *p.height >= prog.min_height;
    (ok ? out.approved_programs : out.failed_programs).push_back(prog.name);
  }
  return out;
}

} // namespace talvex::sim::media
