/*
 * Turns the raw fields of a central directory header into what callers ask about: directory or
 * file, Unix mode, modification time and compression method. Missing or unusable metadata gives an
 * empty optional instead of an error. The two time sources stay separate, so choosing between them
 * is up to the caller.
 */
#include "platform/zip/entry.hpp"

#include "platform/zip/extra_field.hpp"

namespace platform::zip {

namespace {

constexpr std::uint32_t dos_directory = 0x10;
constexpr std::uint32_t dos_read_only = 0x01;
constexpr std::uint32_t dos_dir_mode = 040775;
constexpr std::uint32_t dos_file_mode = 0100664;
constexpr std::uint32_t read_only_mask = 0555;

bool leap(std::uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::uint32_t days_in_month(std::uint32_t y, std::uint32_t m) {
  static constexpr std::uint32_t month_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : month_lengths[m - 1];
}

// Days from 1970-01-01 to y-m-d (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, std::uint32_t m, std::uint32_t d) {
  // Years are counted from March, which puts the leap day last. For 1980-01-01, y becomes 1979,
  // era 4, yoe 379, doy 306 and doe 138732, giving 3652 days.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

bool Entry::is_dir() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

std::optional<std::uint32_t> Entry::unix_mode() const {
  const std::uint32_t attributes = header.external_attributes;
  // Zero attributes count as no mode recorded, whatever the host.
  if (attributes == 0) return std::nullopt;
  switch (host()) {
    case host_unix:
      // The Unix mode sits in the upper half: 0x81A40000 gives 0100644.
      return attributes >> 16;
    case host_dos: {
      const std::uint32_t mode = (attributes & dos_directory) ? dos_dir_mode : dos_file_mode;
      return (attributes & dos_read_only) ? mode & read_only_mask : mode;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::uint32_t> Entry::extended_mtime() const {
  std::optional<ExtraField> last;
  for (const ExtraField& f : extra_fields(header.extra)) {
    // A later record replaces an earlier one, so if the last has no modification time the result
    // is empty even when an earlier one had it.
    if (f.id == extended_timestamp_id) last = f;
  }
  if (!last) return std::nullopt;
  return platform::zip::extended_mtime(*last);
}

std::optional<std::uint64_t> Entry::dos_mtime() const { return dos_datetime_to_unix(header.dos_date, header.dos_time); }

// Every method accepted here needs a case in open_decoder, since ZipArchive::open_entry asks this
// first.
bool method_supported(std::uint16_t method) {
  switch (method) {
    case static_cast<std::uint16_t>(Method::Stored):
    case static_cast<std::uint16_t>(Method::Deflate):
    case static_cast<std::uint16_t>(Method::Deflate64):
    case static_cast<std::uint16_t>(Method::Bzip2):
    case static_cast<std::uint16_t>(Method::Lzma):
    case static_cast<std::uint16_t>(Method::Zstd):
    case static_cast<std::uint16_t>(Method::Xz):
    case zstd_old_method:
      return true;
    default:
      return false;
  }
}

std::string method_name(std::uint16_t method) {
  switch (method) {
    case static_cast<std::uint16_t>(Method::Stored):
      return "stored";
    case static_cast<std::uint16_t>(Method::Deflate):
      return "deflate";
    case static_cast<std::uint16_t>(Method::Deflate64):
      return "deflate64";
    case static_cast<std::uint16_t>(Method::Bzip2):
      return "bzip2";
    case static_cast<std::uint16_t>(Method::Lzma):
      return "LZMA";
    case static_cast<std::uint16_t>(Method::Zstd):
    case zstd_old_method:
      return "zstd";
    case static_cast<std::uint16_t>(Method::Xz):
      return "xz";
    default:
      return "method " + std::to_string(method);
  }
}

// The fields are converted as UTC, with no time zone applied. Date 0x5821 and time 0x6000 are
// 2024-01-01 12:00:00, which gives 1704110400.
std::optional<std::uint64_t> dos_datetime_to_unix(std::uint16_t date, std::uint16_t time) {
  const std::uint32_t day = date & 0x1F;
  const std::uint32_t month = (date >> 5) & 0x0F;
  const std::uint32_t year = 1980 + (date >> 9);
  const std::uint32_t hour = time >> 11;
  const std::uint32_t minute = (time >> 5) & 0x3F;
  std::uint32_t second = (time & 0x1F) * 2;
  // The month is tested first because days_in_month indexes its table with month - 1. An all-zero
  // date has month 0 and ends here.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Seconds are stored halved, so the five bits can reach 62. A stored 30 means 60 and is lowered
  // to 58, the last even second of the minute; 62 was refused above.
  if (second == 60) second = 58;
  const std::int64_t days = days_from_civil(year, month, day);
  return static_cast<std::uint64_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

}  // namespace platform::zip
