/*
 * Carries out the service-control calls: a password-checked reload, a check of the store file, and
 * setting a damaged store aside. Each runs inside Guarded, and every store Error becomes its
 * HRESULT with the message as error information through Fail.
 */
#include "service/objects/service_control.h"

#include "service/objects/com_support.h"
#include "service/state/daemon_state.h"
#include "service/store/database.h"
#include "service/store/meta_table.h"

#include <system_error>

namespace ospreon::service {

HRESULT ServiceControl::Reload(BSTR controlPassword)
{
    return Guarded([&] {
        Result<std::shared_ptr<store::Database>> db = store::OpenDefault();
        if (!db)
            return Fail(db.error());
        // A false result means the password did not match; it becomes E_ACCESSDENIED with nothing
        // changed.
        Result<bool> reloaded = store::MetaTable(**db).Reload(com::BstrToUtf8(controlPassword));
        if (!reloaded)
            return Fail(reloaded.error());
        return *reloaded ? S_OK : Fail(E_ACCESSDENIED, "the control password is wrong");
    });
}

HRESULT ServiceControl::CheckStore()
{
    return Guarded([&] {
        std::error_code ec;
        // exists with an error_code returns false on any error, so an unreadable path is treated
        // like a missing store: S_FALSE, nothing to check.
        if (!std::filesystem::exists(store::DefaultPath(), ec))
            return S_FALSE;
        Result<void> usable = store::Verify(store::DefaultPath());
        return usable ? S_OK : Fail(usable.error());
    });
}

HRESULT ServiceControl::RebuildStore(BSTR* keptAs)
{
    return Guarded([&] {
        if (!keptAs)
            return E_POINTER;
        *keptAs = nullptr;
        const std::filesystem::path file = store::DefaultPath();
        std::error_code ec;
        // With no store there is nothing to set aside: keptAs gets an empty string and the call
        // returns S_FALSE.
        if (!std::filesystem::exists(file, ec)) {
            (void)CopyOut(std::string(), keptAs);
            return S_FALSE;
        }
        // Refused while the daemon runs, since it has the store open.
        if (state::ReadDaemonState(state::RunFolder()).running)
            return Fail(E_ACCESSDENIED, "the daemon is running on the store " + file.string() +
                                            ": stop it first (systemctl --user stop wardenhost)");
        // Only a store that fails Verify is moved aside; a usable one is left in place.
        if (Result<void> usable = store::Verify(file); usable)
            return Fail(E_ACCESSDENIED,
                        "the store " + file.string() + " is not damaged: it is kept as it is");
        Result<std::filesystem::path> aside = store::KeepAside(file);
        if (!aside)
            return Fail(aside.error());
        // keptAs receives the path the damaged file was moved to.
        return CopyOut(aside->string(), keptAs);
    });
}

} // namespace ospreon::service
