#include "platform/net/curl_transfer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include <openssl/x509.h>

#include "platform/base/ascii.h"

namespace ospreon::net {

namespace {

// Until SetTimeBudget: connecting (resolving, the greeting and a login included,
// as libcurl counts them) and the whole transfer.
constexpr long kTimeoutMs = 10'000;

// curl_global_init is not thread-safe: once per process, never cleaned up, since
// other libraries of the process may still use curl at exit.
CURLcode GlobalInit()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

// The commands of SMTP and POP3 whose verb may be kept. Anything else sent on the
// command channel (a SASL continuation carries encoded credentials) leaves the
// last verb as it was.
constexpr std::string_view kVerbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA",
                                       "RSET", "NOOP", "CAPA",     "STLS", "USER", "PASS", "APOP",
                                       "STAT", "LIST", "TOP",      "RETR", "UIDL"};

// A reply line is cut here: enough for any server's reason, short enough for a log.
constexpr std::size_t kMaxReply = 300;

std::string_view TrimLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

} // namespace

bool CurlList::Append(const std::string& item)
{
    curl_slist* grown = curl_slist_append(m_list, item.c_str());
    if (!grown)
        return false;
    m_list = grown;
    return true;
}

namespace {

struct HandleFree
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// The calling thread's kept handle while no transfer uses it; freed with the thread.
thread_local std::unique_ptr<CURL, HandleFree> t_keptHandle;

} // namespace

CurlTransfer::CurlTransfer(Handle handle)
{
    if (CURLcode init = GlobalInit(); init != CURLE_OK) {
        m_setupCode = init;
        return;
    }
    if (handle == Handle::ThreadKept && t_keptHandle) {
        m_handle = t_keptHandle.release();
        curl_easy_reset(m_handle);
    } else {
        m_handle = curl_easy_init();
    }
    if (!m_handle)
        return;
    m_kept = handle == Handle::ThreadKept;
    Set(CURLOPT_ERRORBUFFER, m_errorText);
    if (m_kept) {
        // Nothing of one transfer serves the next.
        Set(CURLOPT_FRESH_CONNECT, 1L);
        Set(CURLOPT_FORBID_REUSE, 1L);
        Set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
        Set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    SetTimeBudget(std::chrono::milliseconds(kTimeoutMs));
    Set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A resolver thread still waiting for a name server that never answers is left
    // behind rather than joined, so the time-out holds while resolving too.
    Set(CURLOPT_QUICK_EXIT, 1L);
#endif
}

CurlTransfer::~CurlTransfer()
{
    if (!m_handle)
        return;
    if (m_kept && !t_keptHandle)
        t_keptHandle.reset(m_handle);
    else
        curl_easy_cleanup(m_handle);
}

Result<void> CurlTransfer::Perform(std::string_view what)
{
    if (!m_handle) {
        std::string reason = std::string(what) + ": cannot start libcurl";
        if (m_setupCode != CURLE_OK)
            reason += std::string(": ") + curl_easy_strerror(m_setupCode);
        return Error::Curl(static_cast<int>(m_setupCode), std::move(reason));
    }
    if (m_setupCode != CURLE_OK) {
        return Error::Curl(static_cast<int>(m_setupCode),
                           std::string(what) + ": cannot set libcurl option " +
                               std::to_string(static_cast<int>(m_setupOption)) + ": " +
                               curl_easy_strerror(m_setupCode));
    }
    m_errorText[0] = '\0';
    m_lastCommand.clear();
    m_lastReply.clear();
    m_quitting = false;
    const CURLcode code = curl_easy_perform(m_handle);
    if (code == CURLE_OK)
        return {};
    std::string reason = std::string(what) + ": ";
    if (code == CURLE_OPERATION_TIMEDOUT)
        reason += "timed out while " + TimedOutStep() + " (time-out " + BudgetText() + "): ";
    reason += curl_easy_strerror(code);
    if (m_errorText[0] != '\0')
        reason += std::string(" (") + m_errorText + ")";
    return Error::Curl(static_cast<int>(code), std::move(reason));
}

std::string CurlTransfer::TimedOutStep() const
{
    // No address yet: the name was still being resolved. Connected, and a
    // conversation traced: the server's greeting, a login or another answer.
    char* address = nullptr;
    if (Info(CURLINFO_PRIMARY_IP, &address) != CURLE_OK || !address || !*address)
        return "resolving";
    curl_off_t connected = 0;
    if (Info(CURLINFO_CONNECT_TIME_T, &connected) != CURLE_OK || connected == 0)
        return "connecting";
    if (!m_tracing)
        return "reading";
    if (m_lastCommand.empty())
        return "waiting for the greeting";
    for (std::string_view login : {"USER", "PASS", "APOP", "AUTH"}) {
        if (m_lastCommand == login)
            return "logging in";
    }
    return "waiting for the answer to " + m_lastCommand;
}

std::string SecondsText(std::chrono::milliseconds bound)
{
    const long long tenths = bound.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
           " s";
}

std::string CurlTransfer::BudgetText() const
{
    return SecondsText(m_budget);
}

void CurlTransfer::SetTimeBudget(std::chrono::milliseconds budget)
{
    const long ms = static_cast<long>(std::max<std::chrono::milliseconds::rep>(budget.count(), 1));
    m_budget = std::chrono::milliseconds(ms);
    // libcurl counts resolving, a mail server's greeting and a POP3 login as
    // connecting: the whole budget is theirs too.
    Set(CURLOPT_CONNECTTIMEOUT_MS, ms);
    Set(CURLOPT_TIMEOUT_MS, ms);
}

void CurlTransfer::TolerateCertificates()
{
    Set(CURLOPT_SSL_VERIFYPEER, 0L);
    Set(CURLOPT_SSL_VERIFYHOST, 0L);
}

std::optional<std::string> CurlTransfer::CertificateProblem() const
{
    long result = 0;
    if (!m_handle || curl_easy_getinfo(m_handle, CURLINFO_SSL_VERIFYRESULT, &result) != CURLE_OK ||
        result == 0)
        return std::nullopt;
    return std::string(X509_verify_cert_error_string(result));
}

void CurlTransfer::TraceConversation()
{
    m_tracing = true;
    Set(CURLOPT_DEBUGFUNCTION, &CurlTransfer::OnDebug);
    Set(CURLOPT_DEBUGDATA, this);
    Set(CURLOPT_VERBOSE, 1L);
}

int CurlTransfer::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (transfer->m_quitting)
        return 0;
    const std::string_view line = TrimLineEnd(std::string_view(data, size));
    try {
        if (type == CURLINFO_HEADER_IN && !line.empty()) {
            transfer->m_lastReply.assign(line.substr(0, kMaxReply));
        } else if (type == CURLINFO_HEADER_OUT) {
            const std::string_view verb = line.substr(0, line.find(' '));
            const auto known =
                std::find_if(std::begin(kVerbs), std::end(kVerbs),
                             [&](std::string_view v) { return EqualsNoCase(v, verb); });
            if (EqualsNoCase(verb, "QUIT")) {
                transfer->m_quitting = true;
            } else if (known != std::end(kVerbs)) {
                transfer->m_lastCommand = *known;
                transfer->m_lastReply.clear();
            }
        }
    } catch (...) {
        // Out of memory while tracing: the failure text will lack the reply, no more.
    }
    return 0;
}

std::string CurlTransfer::DescribeExchange(std::string_view expected) const
{
    long localPort = 0;
    if (!m_handle || curl_easy_getinfo(m_handle, CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK ||
        localPort == 0)
        return {};
    std::string text = "expected " + std::string(expected) +
                       (m_lastCommand.empty() ? " as greeting" : " to " + m_lastCommand);
    if (m_lastReply.empty())
        return text + ", the server said nothing";
    return text + ", the server said: " + m_lastReply;
}

long CurlTransfer::ResponseCode() const
{
    long code = 0;
    if (m_handle)
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

} // namespace ospreon::net
