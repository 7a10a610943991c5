#include "updater/updater_fetch.hpp"

#include "updater/updater_minisign.hpp"
#include "updater/updater_program.hpp"

// The older protocol options (CURLOPT_PROTOCOLS) are used on purpose where a
// libcurl before 7.85 lacks the newer ones; curl's own switch keeps their
// deprecation from warning here.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::services {

namespace {

// The longest release description we read; anything larger is not one.
constexpr std::size_t k_description_limit = 1 << 20;

// libcurl and the TLS, LDAP, SSH and RTMP libraries it links cost the
// program's process some 4 MiB from its first second on, yet only an update
// check or download needs them; so libcurl is opened on the first of those and
// stays open from then on. Calls through these pointers skip the type checks
// that curl's header puts on curl_easy_setopt and curl_easy_getinfo: every
// value passed must have the type curl documents for its option (long,
// curl_off_t, a pointer or a callback of curl's own type).
struct CurlLibrary {
    // Taken from the header's declarations, so the types are curl's own (an
    // unevaluated name needs no symbol).
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

template <typename Function>
bool resolve(void* library, char const* name, Function*& into)
{
    into = reinterpret_cast<Function*>(::dlsym(library, name));
    return into != nullptr;
}

// The loaded and initialised library, or null when it cannot be had.
CurlLibrary const* curl_library()
{
    static CurlLibrary const* const loaded = []() -> CurlLibrary const* {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static CurlLibrary table;
        bool const complete = resolve(library, "curl_global_init", table.global_init)
            && resolve(library, "curl_easy_init", table.easy_init)
            && resolve(library, "curl_easy_cleanup", table.easy_cleanup)
            && resolve(library, "curl_easy_setopt", table.easy_setopt)
            && resolve(library, "curl_easy_getinfo", table.easy_getinfo)
            && resolve(library, "curl_easy_perform", table.easy_perform)
            && resolve(library, "curl_easy_strerror", table.easy_strerror)
            && resolve(library, "curl_slist_append", table.slist_append)
            && resolve(library, "curl_slist_free_all", table.slist_free_all);
        if (!complete || table.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        return &table;
    }();
    return loaded;
}

// Only made once the library is loaded, so a handle's library is always there.
CurlLibrary const& curl() { return *curl_library(); }

struct CurlDeleter {
    void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

Result<Curl> new_request(std::string const& url, UpdaterConfig const& config)
{
    CurlLibrary const* library = curl_library();
    Curl handle(library ? library->easy_init() : nullptr);
    if (!handle)
        return make_error("the HTTP client could not be started");
    CURL* request = handle.get();
    RequestOptions const options{
        [request](int option, long value) {
            return static_cast<int>(curl().easy_setopt(request, static_cast<CURLoption>(option), value));
        },
        [request](int option, char const* value) {
            return static_cast<int>(curl().easy_setopt(request, static_cast<CURLoption>(option), value));
        },
    };
    if (auto restricted = restrict_request(options, config.transport); !restricted)
        return restricted.error();
    curl().easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl().easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, config.timeout_seconds);
    curl().easy_setopt(handle.get(), CURLOPT_USERAGENT, "Zorvik updater");
    return std::move(handle);
}

std::string curl_failure(CURLcode code, char const* details)
{
    std::string text = curl().easy_strerror(code);
    if (details && details[0] != '\0')
        text += std::string(": ") + details;
    return text;
}

size_t collect_body(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * count > k_description_limit)
        return 0;
    body->append(data, size * count);
    return size * count;
}

// The open download file and how much of the package has gone into it.
struct PackageSink {
    int fd{-1};
    std::uint64_t received{0};
    std::uint64_t limit{0};
    bool too_large{false};
};

size_t write_to_fd(char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<PackageSink*>(user);
    std::size_t total = size * count;
    // A server that sends no length, or a wrong one, is stopped here.
    if (total > sink.limit - sink.received) {
        sink.too_large = true;
        return 0;
    }
    sink.received += total;
    return write_all(sink.fd, std::string_view(data, total)) ? total : 0;
}

int report_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto const* progress = static_cast<DownloadProgress const*>(user);
    if (*progress && received > 0)
        (*progress)(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(total));
    return 0;
}

std::string size_text(std::uint64_t bytes)
{
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    if (bytes >= mib && bytes % mib == 0)
        return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string download_failure(
    CURL* handle, CURLcode code, char const* details, PackageSink const& sink, long stall_seconds)
{
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return "the package is larger than " + size_text(sink.limit);
    // Once connected, the connect time-out is over: a time-out is the stall.
    curl_off_t connected = 0;
    curl().easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
    if (code == CURLE_OPERATION_TIMEDOUT && connected > 0)
        return "the server sent less than one byte a second for " + std::to_string(stall_seconds) + " seconds";
    return curl_failure(code, details);
}

// A file name that names the version without letting the server's text pick
// the folder: anything but letters, digits, "." and "-" becomes "_".
std::string safe_name(std::string const& version)
{
    std::string name = "zorvik-";
    for (char c : version)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return name;
}

}

Status restrict_request(RequestOptions const& options, shell::UpdateTransport transport)
{
    // Only web addresses: a release description must not make the client read
    // local files or speak other protocols. Plain http is for the emulator on
    // loopback, which the callers have checked the address to be; a redirect
    // could lead anywhere, so it is followed to https only. Each option is
    // checked as it is set: a request that the library would not restrict is
    // never made.
    bool const loopback_http = transport == shell::UpdateTransport::https_or_loopback_http;
    bool named = options.set_text(CURLOPT_PROTOCOLS_STR, loopback_http ? "http,https" : "https") == CURLE_OK
        && options.set_text(CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    // A libcurl before 7.85 knows the same rule only as bit masks.
    if (!named) {
        long const allowed = loopback_http ? CURLPROTO_HTTP | CURLPROTO_HTTPS : CURLPROTO_HTTPS;
        if (options.set_long(CURLOPT_PROTOCOLS, allowed) != CURLE_OK
            || options.set_long(CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTPS) != CURLE_OK)
            return make_error("the HTTP client cannot be limited to web addresses, so no update is fetched");
    }
    if (options.set_long(CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK || options.set_long(CURLOPT_MAXREDIRS, 5L) != CURLE_OK)
        return make_error("the HTTP client cannot be limited in its redirects, so no update is fetched");
    return Status::success();
}

Result<std::optional<ReleaseDescription>> check_for_update(UpdaterConfig const& config)
{
    using R = Result<std::optional<ReleaseDescription>>;
    auto url = fill_endpoint(config.endpoint_template, update_target(), update_arch(), config.current_version);
    if (auto allowed = check_update_address(url, config.transport, "the update endpoint"); !allowed)
        return allowed.error();
    auto request = new_request(url, config);
    if (!request)
        return make_error(request.error().message);
    std::string body;
    char details[CURL_ERROR_SIZE] = "";
    CURL* handle = request.value().get();
    curl().easy_setopt(handle, CURLOPT_TIMEOUT, config.timeout_seconds);
    curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
    curl().easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, details);
    struct curl_slist* headers = curl().slist_append(nullptr, "Accept: application/json");
    curl().easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    CURLcode code = curl().easy_perform(handle);
    curl().slist_free_all(headers);
    if (code != CURLE_OK)
        return make_error("the update check failed: " + curl_failure(code, details));
    long status = 0;
    curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    auto answer = read_release_answer(status, body, config.current_version);
    // An update that could never be downloaded is not offered.
    if (answer && *answer)
        if (auto allowed = check_update_address((*answer)->url, config.transport, "the update's download address");
            !allowed)
            return allowed.error();
    return answer;
}

Result<std::filesystem::path> download_update(UpdaterConfig const& config, ReleaseDescription const& release,
    std::filesystem::path const& folder, DownloadProgress const& progress)
{
    using R = Result<std::filesystem::path>;
    if (auto allowed = check_update_address(release.url, config.transport, "the update's download address"); !allowed)
        return allowed.error();
    auto request = new_request(release.url, config);
    if (!request)
        return make_error(request.error().message);

    std::string pattern = (folder / (safe_name(release.version) + ".XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return make_error(std::string("cannot create the download file: ") + std::strerror(errno));
    std::filesystem::path file = pattern;

    char details[CURL_ERROR_SIZE] = "";
    PackageSink sink{fd, 0, config.package_limit, false};
    CURL* handle = request.value().get();
    curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_to_fd);
    curl().easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, details);
    curl().easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // A package has no time limit of its own, as a slow line may need long,
    // but a stalled one ends; a stated length above the limit ends at once.
    curl().easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, config.stall_seconds);
    curl().easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config.package_limit));
    curl().easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, report_progress);
    curl().easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
    curl().easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = curl().easy_perform(handle);
    if (code != CURLE_OK) {
        ::close(fd);
        ::unlink(file.c_str());
        return make_error(
            "the update download failed: " + download_failure(handle, code, details, sink, config.stall_seconds));
    }

    // Nothing reads, opens or runs the file before this check has passed;
    // it reads what was written through this descriptor, and a refused file
    // is deleted by it.
    auto verdict = ::lseek(fd, 0, SEEK_SET) == 0
        ? accept_package(config.public_key, release.signature, release.version, release.url, fd, file)
        : Status(make_error(std::string("cannot read the download back: ") + std::strerror(errno)));
    ::close(fd);
    if (!verdict) {
        ::unlink(file.c_str());
        return make_error(verdict.error().message);
    }
    return file;
}

namespace {

// Flushes a folder's entries (a rename in it) to disk.
bool sync_folder(std::filesystem::path const& folder)
{
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool const synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}

Status install_update(UpdaterConfig const& config, ReleaseDescription const& release,
    std::filesystem::path const& package, std::filesystem::path const& program)
{
    // The check of the download is not taken on trust: the file could have
    // changed since. The bytes are verified again as they are copied, and
    // only the copy that passed is put in place.
    auto check = read_package_check(config.public_key, release.signature, release.version, release.url);
    if (!check)
        return make_error("the update package was refused: " + check.error().message);
    // The new program keeps the permissions of the one it replaces (a
    // program that only its owner may run stays so); set-id bits are not
    // carried over to a downloaded file.
    struct stat installed { };
    if (::stat(program.c_str(), &installed) != 0)
        return make_error("cannot install the update over " + program.string() + ": " + std::strerror(errno));
    mode_t const mode = installed.st_mode & 0777;
    int const source = ::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return make_error("cannot read the update package: " + std::string(std::strerror(errno)));
    auto const folder = program.parent_path();
    std::string staged = (folder / ("." + program.filename().string() + ".update-XXXXXX")).string();
    int const fd = ::mkstemp(staged.data());
    if (fd < 0) {
        ::close(source);
        return make_error("cannot install the update next to " + program.string() + ": " + std::strerror(errno));
    }
    auto verdict = verify_package_fd(
        check->key, check->signature, source, [fd](std::string_view piece) { return write_all(fd, piece); });
    ::close(source);
    // Only a program for this machine takes the program's place.
    if (verdict)
        verdict = check_program_file(fd);
    if (!verdict) {
        ::close(fd);
        ::unlink(staged.c_str());
        std::error_code ignored;
        std::filesystem::remove(package, ignored);
        return make_error("the update package was refused and deleted: " + verdict.error().message);
    }
    // The new file is whole on disk before its name replaces the program's,
    // and the rename itself is on disk before the update counts as done.
    bool placed = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int saved = placed ? 0 : errno;
    placed = ::close(fd) == 0 && placed;
    if (placed && ::rename(staged.c_str(), program.c_str()) != 0) {
        saved = errno;
        placed = false;
    }
    if (!placed) {
        ::unlink(staged.c_str());
        return make_error("cannot install the update over " + program.string() + ": " + std::strerror(saved));
    }
    if (!sync_folder(folder))
        return make_error("the update was put in place but could not be flushed to disk: " + std::string(std::strerror(errno)));
    std::error_code ignored;
    std::filesystem::remove(package, ignored);
    return Status::success();
}

Result<std::filesystem::path> update_download_folder()
{
    auto cache = xdg_base_folder("XDG_CACHE_HOME", ".cache");
    if (!cache)
        return cache.error();
    auto folder = *cache / "zorvik" / "updates";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || ::chmod(folder.c_str(), 0700) != 0)
        return make_error("cannot prepare " + folder.string());
    return folder;
}

}
