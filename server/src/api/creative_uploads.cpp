// The safe upload path of the asset library. GET upload-url hands out a one-time address on this
// server, bound to the account and the file's type, that expires; the PUT to it streams the file
// to disk (never whole in memory); register turns a received file into an asset (PROCESSING) -
// the server never fetches an address - and a scheduled check reads the file's header to set it
// ACTIVE, or INACTIVE with the failed placement checks. Versions are served back without a token.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/creatives_common.hpp"
#include "core/crypto.hpp"
#include "http/family.hpp"
#include "http/guarded_server.hpp"
#include "sim/media_checks.hpp"
#include "sim/scheduler.hpp"
#include "store/creatives.hpp"

#include <httplib.h>

namespace talvex::api {
namespace {

using http::ApiError;
using http::Reply;
using namespace creatives;
namespace fs = std::filesystem;

// The ceiling is enforced twice: against a declared Content-Length before any byte is read, and
// against the running count of streamed bytes. A body sent without a length, or with a false one,
// still stops at the first chunk that passes 104857600 bytes.
constexpr std::int64_t kMaxUpload = 100LL * 1024 * 1024; // 100 MiB
// Addresses expire 900000 ms after they are issued, measured with store::now_ms(). This is
// wall-clock time, unlike the asset check below, which is due on the simulated clock.
constexpr std::int64_t kAddressTtlMs = 15 * 60 * 1000;   // real time
// Added to s.clock.now_ms() when the header check is scheduled, so a new asset stays PROCESSING
// for about two simulated seconds after register.
constexpr std::int64_t kCheckDelayMs = 2000;             // simulated
constexpr const char *kCheckJob = "creatives.asset_check";
// The same path is routed for the streamed PUT and becomes the tail of every issued address.
// register_asset accepts only URLs that begin with the full prefix built from it.
constexpr const char *kUploadPath = "/creatives/uploads";
constexpr const char *kTokenParam = "upload_token";

// These are the only types an address can be bound to. They are compared after bare_type, so
// "IMAGE/PNG; x=1" matches image/png.
const std::vector<std::string> kTypes = {"image/jpeg", "image/png", "video/mp4", "video/quicktime"};
// The usages an IMAGE asset may take. A VIDEO asset may only take BACKGROUND_VIDEO, as
// register_asset checks.
const std::vector<std::string> kImageUsages = {"PRODUCT_IMAGE", "LOGO", "LIFESTYLE_IMAGE",
                                               "OTHER_IMAGE"};

// The directory uploaded files live in: beside a database file, or a private temporary one for an
// in-memory database (removed with the server).
struct MediaDir {
  fs::path path;
  bool temporary = false;
  // The files of every new upload are named inside `path`. The object lives in the server's state
  // from the family start hook until the server goes.
  explicit MediaDir(const std::string &db_path) {
    // With no database file to sit beside, a fresh directory comes from mkdtemp, which rewrites
    // the XXXXXX in place; that is why the template is a mutable string.
    if (db_path == ":memory:" || db_path.empty()) {
      std::string tmpl = (fs::temp_directory_path() / "talvex-media-XXXXXX").string();
      if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a media directory");
      path = tmpl;
      temporary = true;
    } else {
      // For "data/app.db" the files go under "data/app.db.media". The mode is reset to owner-only
      // on every start, even when the directory already exists.
      path = db_path + ".media";
      fs::create_directories(path);
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    }
  }
  // Only a mkdtemp directory is removed. A directory beside a database file keeps its uploads
  // across restarts, and errors from remove_all are swallowed through the error_code.
  ~MediaDir() {
    if (temporary) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

// Reduces a Content-Type value to a lowercase media type: "Video/MP4 ; codecs=x" becomes
// "video/mp4". Only trailing spaces are trimmed, so a value with a leading space matches nothing
// in kTypes.
std::string bare_type(std::string type) {
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ')
    type.pop_back();
  for (char &ch : type)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return type;
}

// The text a token is appended to in every address handed out. register_asset rebuilds it to
// recognise and strip the prefix, so a changed public_origin stops earlier addresses from being
// registered.
std::string upload_prefix(const http::Services &s) {
  return s.public_origin + "/api/v1" + kUploadPath + "?" + kTokenParam + "=";
}

Json upload_url(http::Ctx &c, http::Services &s) {
  const std::string account = account_param(c);
  const std::string filename = c.query("filename").value_or("");
  const std::string type = bare_type(c.query("contentType").value_or(""));
  // Bytes below 0x20 are refused in the name, while bytes from 0x80 up pass, so UTF-8 names are
  // kept as sent.
  if (filename.empty() || filename.size() > 255 ||
      std::any_of(filename.begin(), filename.end(),
                  [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
    throw ApiError(400, "invalid_field", "filename must be 1-255 characters",
                   {{"field", "filename"}});
  if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end())
    throw ApiError(415, "unsupported_type", "only JPEG, PNG, MP4 and QuickTime files are accepted",
                   {{"field", "contentType"}});
  // Only the SHA-256 of the token is stored. The plain token exists only in the returned URL;
  // receive and register_asset find the upload by hashing what they are given.
  const std::string token = crypto::random_hex(32);
  // The stored path is a random name in the media directory, unrelated to the user's filename,
  // which is only recorded.
  const std::string file = (s.states.get<MediaDir>().path / crypto::random_hex(16)).string();
  const std::int64_t now = store::now_ms();
  // The account check and the new upload record share one write transaction, so no address is
  // recorded for an account that must be authorized again.
  s.db.write([&](store::Connection &conn) {
    const auto a = account_of(conn, c.auth().org_id, account);
    if (!a.usable)
      throw ApiError(409, "account_unauthorized",
                     "the ad account must be authorized again before assets can be uploaded");
    store::creatives::add_upload(conn,
                                 {c.auth().org_id, a.id, c.auth().user_id,
                                  crypto::sha256_hex(token), filename, type, file,
                                  now + kAddressTtlMs},
                                 now);
  });
  const std::string url = upload_prefix(s) + token;
  return {{"uploadUrl", url},
          {"url", url},
          {"method", "PUT"},
          {"contentType", type},
          {"maxBytes", kMaxUpload},
          {"expiresAt", store::ads::version_text(now + kAddressTtlMs)}};
}

// The PUT to an upload address. Refusals come before any byte is read: unknown or expired
// address, a second PUT, another type than the one bound, a declared size over the limit.
void receive(http::StreamPut &put) {
  http::Services &s = put.services;
  const std::string hash = crypto::sha256_hex(put.req.get_param_value(kTokenParam));
  const auto upload =
      s.db.read([&](store::Connection &c) { return store::creatives::find_upload(c, hash); });
  // Every refusal closes the connection after the answer, so the unread body is not left on it.
  auto refuse = [&](ApiError e) {
    http::connection::close_after_answer(put.res); // the body stays unread
    throw e;
  };
  if (!upload)
    refuse(ApiError(404, "upload_not_found", "no upload is expected at this address"));
  // Only an address still in state "issued" takes a file; an address already claimed or filled is
  // refused here.
  if (upload->state != "issued")
    refuse(ApiError(409, "already_uploaded", "a file was sent to this address already"));
  if (store::now_ms() > upload->expires_at)
    refuse(ApiError(410, "upload_expired", "this upload address has expired; ask for a new one"));
  if (bare_type(put.req.get_header_value("Content-Type")) != upload->content_type)
    refuse(ApiError(415, "unsupported_type",
                    "Content-Type must be " + upload->content_type + ", as asked for"));
  const std::string length = put.req.get_header_value("Content-Length");
  // A missing Content-Length passes this check, and so does an unparsable one, which strtoll reads
  // as 0. The streamed count below enforces the limit in either case.
  if (!length.empty() && std::strtoll(length.c_str(), nullptr, 10) > kMaxUpload)
    refuse(ApiError(413, "payload_too_large", "files may be at most 100 MiB"));
  // The claim is a write of its own. When two PUTs both pass the checks above, only the one whose
  // claim succeeds streams a file; the other is answered as a second upload.
  if (!s.db.write([&](store::Connection &c) { return store::creatives::claim_upload(c, hash); }))
    refuse(ApiError(409, "already_uploaded", "a file was sent to this address already"));

  // The body may take longer than the header deadline; each read still times out when idle.
  http::connection::request_received();
  // O_EXCL makes the open fail if a ".part" file is already there, and the upload then ends as
  // storage_failed instead of writing into a leftover. Mode 0600 keeps the file owner-only.
  const std::string part = upload->file_name + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  std::int64_t size = 0;
  // A failed open counts as a write failure, so put.read is never called and the body is not
  // consumed.
  bool too_large = false, write_failed = fd < 0;
  // Returning false from the callback stops the read, so `complete` is true only when every chunk
  // was taken.
  const bool complete = !write_failed && put.read([&](const char *data, size_t n) {
    size += static_cast<std::int64_t>(n);
    // The size is counted before writing, so a chunk that crosses the limit is dropped whole and
    // is never partly written.
    if (size > kMaxUpload) {
      too_large = true;
      return false;
    }
    // ::write may take fewer bytes than offered, so the loop resumes at `done` until the chunk is
    // written, retrying on EINTR. A zero result or any other error stops the upload.
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, data + done, n - done);
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        write_failed = true;
        return false;
      }
      done += static_cast<size_t>(w);
    }
    return true;
  });
  // close can report a deferred write error, so a failing close also fails the upload.
  if (fd >= 0 && ::close(fd) != 0)
    write_failed = true;
  // Zero bytes fails the upload even when the read completed, so an empty file is never moved into
  // place.
  if (!complete || write_failed || size == 0) {
    ::unlink(part.c_str());
    // The address may be used again for a whole file.
    s.db.write([&](store::Connection &c) { store::creatives::finish_upload(c, hash, std::nullopt); });
    // After a stopped read part of the body may be unread, so this answer also closes the
    // connection.
    http::connection::close_after_answer(put.res);
    // The checks run in this order, so the first cause wins. A 150 MiB body sets too_large at the
    // crossing chunk and gets 413. A read that ends early gets upload_incomplete, and an empty
    // body gets empty_file.
    if (too_large)
      throw ApiError(413, "payload_too_large", "files may be at most 100 MiB");
    if (write_failed)
      throw ApiError(500, "storage_failed", "the file could not be stored");
    throw ApiError(400, size == 0 ? "empty_file" : "upload_incomplete",
                   size == 0 ? "the file is empty" : "the file did not arrive in full");
  }
  // The final name appears only through this rename, so the name stored for the upload never shows
  // a half-written file. The upload is recorded with its size only after the move.
  if (::rename(part.c_str(), upload->file_name.c_str()) != 0)
    throw ApiError(500, "storage_failed", "the file could not be stored");
  s.db.write([&](store::Connection &c) { store::creatives::finish_upload(c, hash, size); });
  put.res.status = 200;
  put.res.set_content(Json{{"size", size}}.dump(), "application/json");
}

// Registering the same upload address again returns the asset made the first time, with its
// current status, instead of making a second one.
Json register_asset(http::Ctx &c, http::Services &s) {
  const Json &body = c.body();
  const std::string account = http::field::id(body, "accountId");
  const std::string url = http::field::string(body, "url", 4096);
  const std::string name = http::field::string(body, "name", 255);
  const std::string asset_type = http::field::string(body, "assetType", 16);
  const std::string brand = http::field::string(body, "brandEntityId", 128);
  // A missing assetSubTypeList becomes a null Json, which fails the is_array check with the same
  // error as a wrong list.
  const Json &subs = body.contains("assetSubTypeList") ? body.at("assetSubTypeList") : Json();
  if (asset_type != "IMAGE" && asset_type != "VIDEO")
    throw ApiError(422, "invalid_field", "assetType must be IMAGE or VIDEO",
                   {{"field", "assetType"}});
  // Exactly one usage is taken; both [] and ["LOGO","OTHER_IMAGE"] are refused.
  if (!subs.is_array() || subs.size() != 1 || !subs[0].is_string())
    throw ApiError(422, "invalid_field", "assetSubTypeList must hold one usage",
                   {{"field", "assetSubTypeList"}});
  const std::string sub = subs[0].get<std::string>();
  const bool sub_ok = asset_type == "VIDEO" ? sub == "BACKGROUND_VIDEO"
                                            : std::find(kImageUsages.begin(), kImageUsages.end(),
                                                        sub) != kImageUsages.end();
  if (!sub_ok)
    throw ApiError(422, "invalid_field", "the usage does not fit the asset type",
                   {{"field", "assetSubTypeList"}});
  // Only addresses this server issued: never fetched, so no other address can be registered.
  const std::string prefix = upload_prefix(s);
  // The address must start with the exact prefix and carry something after it. The prefix alone,
  // or a URL on another host, is refused before the database is touched.
  if (url.rfind(prefix, 0) != 0 || url.size() == prefix.size())
    throw ApiError(422, "upload_unknown", "the address is not an upload address of this server",
                   {{"field", "url"}});
  // What follows the prefix is the token, and its hash is the key upload_url stored.
  const std::string hash = crypto::sha256_hex(url.substr(prefix.size()));

  Json out;
  s.db.write([&](store::Connection &conn) {
    const auto a = account_of(conn, c.auth().org_id, account);
    const auto u = store::creatives::find_upload(conn, hash);
    // An upload issued to another organisation or account gets the same answer as an unknown one.
    if (!u || u->enterprise_id != c.auth().org_id || u->account_id != a.id)
      throw ApiError(422, "upload_unknown", "the address was not issued for this account",
                     {{"field", "url"}});
    if (u->asset_id) { // registered before: the same asset
      out = {{"assetId", *u->asset_id}, {"versionId", *u->version}, {"status", "PROCESSING"}};
      // The status is taken from the asset's detail, read with an empty media base. If no detail
      // is found, the answer keeps PROCESSING.
      auto detail = store::creatives::asset_detail(conn, c.auth().org_id, a.id, *u->asset_id, "");
      if (detail)
        out["status"] = (*detail)["status"];
      return;
    }
    // Only an upload that receive finished and moved into place can be registered; an issued or
    // still-streaming address is refused.
    if (u->state != "received")
      throw ApiError(422, "upload_empty", "no file has arrived at this address",
                     {{"field", "url"}});
    // The declared type must agree with the type bound at upload: VIDEO needs video/mp4 or
    // video/quicktime, and IMAGE needs image/jpeg or image/png.
    if ((asset_type == "VIDEO") != (u->content_type.rfind("video/", 0) == 0))
      throw ApiError(422, "invalid_field", "assetType does not match the uploaded file",
                     {{"field", "assetType"}});
    if (!store::creatives::brand_of_account(conn, c.auth().org_id, a.id, brand))
      throw ApiError(422, "invalid_field", "the brand is not one of this account's brands",
                     {{"field", "brandEntityId"}});
    // Every new asset starts at version "version_1" with a random id after the fixed prefix.
    store::creatives::Registration r{"amzn1.assetlibrary.asset1." + crypto::random_hex(16),
                                     "version_1", name, asset_type, sub, brand};
    const std::int64_t now = store::now_ms();
    store::creatives::register_asset(conn, hash, *u, r, now);
    // The check is enqueued in the same transaction as the registration, so a registered asset
    // always has its check queued. It carries a dedupe key built from the asset id.
    sim::enqueue_job(conn, {.kind = kCheckJob,
                            .payload = {{"assetId", r.asset_id}, {"version", r.version}},
                            .due_at = s.clock.now_ms() + kCheckDelayMs,
                            .dedupe_key = std::string("asset-check:") + r.asset_id});
    out = {{"assetId", r.asset_id}, {"versionId", r.version}, {"status", "PROCESSING"}};
  });
  // The schedulers are woken after the write has committed, so they can see the new job.
  sim::wake_schedulers();
  return out;
}

// The file's verdict: its header says what it is and how large an image is.
sim::JobResult check_asset(sim::JobContext &job) {
  // If pending_check finds nothing, the version was settled by an earlier run, so a repeated run
  // ends without reading the file.
  const std::string asset = job.payload.value("assetId", "");
  const std::string version = job.payload.value("version", "");
  const auto pending = job.db.read([&](store::Connection &c) {
    return store::creatives::pending_check(c, asset, version);
  });
  if (!pending)
    return sim::JobResult::done(); // settled already
  // Only the first 64 KiB is read. The buffer is cut to what was read, so a short or missing file
  // gives a shorter or empty header instead of trailing zeros.
  std::string head(65536, '\0');
  std::ifstream in(pending->file_name, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  const auto probe = sim::media::probe(head);
  // The verdict depends on the probed header, the type bound at upload and the chosen usage.
  // settle_version stores the approved and failed programs with the probed width and height.
  const auto out = sim::media::check(probe, pending->content_type, pending->sub_type);
  job.db.write([&](store::Connection &c) {
    store::creatives::settle_version(c, asset, version, out.approved_programs, out.failed_programs,
                                     out.width, out.height, store::now_ms());
  });
  return sim::JobResult::done({{"failed", out.failed_programs}});
}

const sim::JobHandlerRegistrar check_handler(kCheckJob, check_asset);

// Escapes the four characters that could end the caption or a double-quoted attribute in the SVG.
std::string xml_escape(const std::string &in) {
  std::string out;
  for (char ch : in) {
    switch (ch) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    default: out += ch;
    }
  }
  return out;
}

// A small picture standing in for a seeded asset (or a video's poster): its size as a caption.
std::string placeholder_svg(const store::creatives::MediaSource &m, const std::string &seed) {
  // Without stored dimensions the picture is 640 x 360.
  const int w = m.width.value_or(640), h = m.height.value_or(360);
  // The hue comes from std::hash of asset id plus version, so a version keeps its colour while the
  // server runs; std::hash values need not match across builds.
  const unsigned hue = static_cast<unsigned>(std::hash<std::string>{}(seed) % 360);
  const std::string caption =
      (m.asset_type == "VIDEO" ? std::string("video ") : std::string("image ")) +
      std::to_string(w) + " x " + std::to_string(h);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " +
         std::to_string(h) + "\"><rect width=\"100%\" height=\"100%\" fill=\"hsl(" +
         std::to_string(hue) + ",55%,62%)\"/><text x=\"50%\" y=\"50%\" fill=\"#fff\" " +
         "font-family=\"sans-serif\" font-size=\"" + std::to_string(std::max(12, h / 10)) +
         "\" text-anchor=\"middle\" dominant-baseline=\"middle\">" + xml_escape(caption) +
         "</text></svg>";
}

Reply serve_media(http::Ctx &c) {
  const std::string asset = c.param("assetId"), version = c.param("version");
  const auto m = c.services.db.read([&](store::Connection &conn) {
    return store::creatives::media_source(conn, asset, version);
  });
  if (!m)
    throw ApiError(404, "not_found", "no such media");
  // Nothing served here may run as a page: no sniffing, no scripts.
  c.res.set_header("X-Content-Type-Options", "nosniff");
  // The sandbox and default-src 'none' keep an uploaded file from running scripts or loading
  // anything when opened directly. Inline styles stay allowed for the placeholder SVG.
  c.res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  c.res.set_header("Cache-Control", "private, max-age=300");
  // A thumb query swaps a video for its SVG poster; on an image, thumb is ignored.
  const bool poster = c.query("thumb").has_value() && m->asset_type == "VIDEO";
  // A version with no stored file gets the placeholder as well.
  if (!m->file_name || poster) {
    c.res.status = 200;
    c.res.set_content(placeholder_svg(*m, asset + version), "image/svg+xml");
    return Reply::written();
  }
  // The stream is held by a shared_ptr captured in the provider, so it lives on after this
  // function returns and while the body is sent.
  auto file = std::make_shared<std::ifstream>(*m->file_name, std::ios::binary);
  if (!*file)
    throw ApiError(404, "not_found", "the file of this version is gone");
  c.res.status = 200;
  // The response length is the size stored for the version.
  c.res.set_content_provider(
      static_cast<size_t>(m->size), m->content_type,
      [file](size_t offset, size_t length, httplib::DataSink &sink) {
        char buf[64 * 1024];
        // clear() resets the end-of-file state left by an earlier read so seekg works. Each call
        // seeks to the offset asked for, so the order of calls does not matter.
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        // Each call copies at most 64 KiB, and the provider is called again for the rest.
        const auto n = static_cast<std::streamsize>(std::min(length, sizeof buf));
        file->read(buf, n);
        // A file shorter than the stored size ends the response early by returning false.
        if (file->gcount() <= 0)
          return false;
        return sink.write(buf, static_cast<size_t>(file->gcount()));
      });
  return Reply::written();
}

void register_routes(http::Router &r, http::Services &s) {
  r.get("/ads/creatives/media/upload-url", {.scopes_any = kAssetManagers},
        [&s](http::Ctx &c) -> Reply { return upload_url(c, s); });
  // The stream route gets the same size ceiling that receive enforces on the bytes it counts.
  r.put_stream(kUploadPath, static_cast<size_t>(kMaxUpload), receive);
  // A PUT without a body never reaches the streamed handler.
  r.put(kUploadPath, {.auth = http::AuthMode::None}, [](http::Ctx &) -> Reply {
    throw ApiError(400, "empty_file", "the file is empty");
  });
  r.post("/ads/creatives/assets/register", {.scopes_any = kAssetManagers},
         [&s](http::Ctx &c) -> Reply { return register_asset(c, s); });
  // No sign-in is checked for media files, so any caller gets the same answer.
  r.get("/creatives/media/files/{assetId}/{version}", {.auth = http::AuthMode::None}, serve_media);
}

} // namespace

TALVEX_FAMILY(creative_uploads, .routes = register_routes,
              .start = [](http::Services &s) {
                // The media directory is made when the family starts, from the database path;
                // upload_url reaches it through s.states.
                return http::make_state<MediaDir>(s.settings.db_path);
              });

} // namespace talvex::api
