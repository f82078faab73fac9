/*
 * Loads an asset bundle from its folder in the download cache in two stages. On the loading
 * thread, Perform checks the folder's file list and CRC, registers the files with the persistent
 * manager and leaves a bundle object in m_AssetBundle. IntegrateMainThread then completes that
 * object and replaces the pointer with an instance ID. A failure in the first stage sets m_Error
 * and leaves no bundle, so the second stage stores 0 and still marks the operation done.
 */
#include "Runtime/Misc/AsyncCachedIlvarWebStream.h"

#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <climits>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
// Cached files are read for their CRC in pieces of this many bytes.
const size_t kCRCPieceSize = 65536;

UInt32 CRCOfFiles(const std::string& folder, const std::vector<std::string>& names)
{
    // One running CRC spans the files in list order, so another order gives another value. The
    // piece size does not affect it: a 70000-byte file is read as 65536 bytes, then 4464, and the
    // read of 0 ends the loop.
    UInt32 crc = CRC32Begin();
    std::vector<UInt8> piece(kCRCPieceSize);
    for (const std::string& name : names)
    {
        File file;
        // A file that cannot be opened adds nothing.
        if (!file.Open(AppendPathName(folder, name), kReadPermission, kFileOpenQuiet))
            continue;
        for (size_t read = file.Read(piece.data(), piece.size()); read > 0; read = file.Read(piece.data(), piece.size()))
            crc = CRC32Update(crc, piece.data(), read);
        file.Close();
    }
    return CRC32End(crc);
}
} // namespace

AsyncCachedIlvarWebStream::AsyncCachedIlvarWebStream(const std::string& url, int version, UInt32 crc)
    : m_URL(url), m_Version(version), m_CRC(crc)
{
}

AsyncCachedIlvarWebStream::~AsyncCachedIlvarWebStream() = default;

void AsyncCachedIlvarWebStream::Perform()
{
    LoadFromCache();
    SetProgress(1.0f);
}

void AsyncCachedIlvarWebStream::LoadFromCache()
{
    const std::string folder = GetCachingManager().GetActiveCache().GetPath(GetCachedFolderName(m_URL, m_Version), false);
    if (folder.empty())
    {
        m_Error = "Cannot find cache folder for " + StripURLCredentials(m_URL);
        return;
    }
    std::vector<std::string> names;
    if (!ReadCachedFolderInfo(folder, nullptr, &names))
    {
        m_Error = "Could not read __info file.";
        return;
    }
    // Clamped because a later time would not fit in SInt32. The folder's info and the cache's
    // entry get the same value.
    const SInt32 now = SInt32(std::min<time_t>(time(nullptr), INT_MAX));
    WriteCachedFolderInfo(folder, names, now);
    GetCachingManager().GetActiveCache().TouchEntry(folder, now);

    // An expected CRC of 0 turns the check off, which spares reading every file through.
    if (m_CRC != 0)
    {
        const UInt32 crc = CRCOfFiles(folder, names);
        if (crc != m_CRC)
        {
            m_Error = Format("CRC Mismatch. Expected %lx, got %lx. Will not load cached AssetBundle", (unsigned long)m_CRC, (unsigned long)crc);
            return;
        }
    }

    PersistentManager& manager = GetPersistentManager();
    // Held over the whole loop, so that no other thread registers one of these names between the
    // check and the load. If the third file fails, i is 2 and files 0 and 1 are unloaded again.
    manager.Lock();
    for (size_t i = 0; i < names.size(); ++i)
    {
        const bool clash = manager.IsFileLoaded(names[i]);
        if (clash || !manager.LoadExternalStream(names[i], AppendPathName(folder, names[i])))
        {
            // Files left registered would make the download that follows fail as "same files".
            for (size_t j = 0; j < i; ++j)
                manager.UnloadFile(names[j]);
            manager.Unlock();
            m_NameClash = clash;
            m_Error = clash ? "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle."
                            : "Cannot load cached AssetBundle.";
            return;
        }
    }
    manager.Unlock();

    std::unique_ptr<AssetBundleCachedFiles> files(new AssetBundleCachedFiles());
    files->version = m_Version;
    files->names = names;

    AssetBundle* bundle = nullptr;
    if (!names.empty() && manager.GetClassIDInFile(names.front(), 1) == ClassID(AssetBundle))
        bundle = dynamic_cast<AssetBundle*>(InstanceIDToObjectThreadSafe(manager.GetInstanceID(names.front(), 1)));
    if (bundle == nullptr)
    {
        bundle = static_cast<AssetBundle*>(ProduceObject<AssetBundle>(kMemBaseObject, kCreateObjectFromNonMainThread));
        bundle->Reset();
        bundle->PrepareOnLoadingThread();
    }
    // UnloadAssetBundle takes the file names from this list, as no web stream is attached here.
    bundle->SetCachedFiles(std::move(files));
    m_AssetBundle = bundle;
}

void AsyncCachedIlvarWebStream::IntegrateMainThread()
{
    GetPersistentManager().IntegrateAllThreadedObjects();
    // An ID of 0 marks an object LoadFromCache created itself; one read from the bundle's file
    // already has its ID and must keep it.
    if (m_AssetBundle != nullptr && m_AssetBundle->GetInstanceID() == 0)
    {
        Object::AssignNewInstanceID(m_AssetBundle);
        m_AssetBundle->CompleteLoad(2);
    }
    m_AssetBundleInstanceID = m_AssetBundle != nullptr ? m_AssetBundle->GetInstanceID() : 0;
    m_AssetBundle = nullptr;
    // SetDone's release store is the barrier: whoever sees the operation done sees the ID.
    SetDone();
}
