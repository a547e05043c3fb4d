#include "MF/FileManager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "ZNK/InterfaceRef.h"

namespace MF {

namespace {

using Key = std::pair<const IOpenFileOwner*, uint32_t>;

struct Registration {
  ZNK::InterfaceRef<IOpenFileOwner> mOwner;
  Pilvart::UTF16String mPath;
  uint64_t mFileCount = 0;
  uint64_t mLastUse = 0;
};

// A registration to ask, copied out so the call runs without the lock.
struct Candidate {
  Key mKey;
  ZNK::InterfaceRef<IOpenFileOwner> mOwner;
  uint64_t mLastUse = 0;
};

struct State {
  std::mutex mLock;
  std::map<Key, Registration> mFiles;
  uint64_t mOpenFileCount = 0;
  uint64_t mUseClock = 0;
  uint64_t mLimit = FileManager::kDefaultOpenFileLimit;

  bool Contains(const Key& inKey) {
    std::lock_guard lock(mLock);
    return mFiles.contains(inKey);
  }
};

State& GetState() {
  // Never destroyed: at exit the owners' code may already be gone, so their last release
  // must not run from a static destructor.
  static State* sState = new State;
  return *sState;
}

// An owner that throws has not closed its file; the other owners are still asked.
int32_t AskToClose(const Candidate& inCandidate) {
  try {
    return inCandidate.mOwner->CloseIfIdle(inCandidate.mKey.second);
  } catch (...) {
    return ZNK::kGenericFailure;
  }
}

template <class Predicate>
std::vector<Candidate> CandidatesByAge(State& inState, Predicate inWanted) {
  std::vector<Candidate> candidates;
  {
    std::lock_guard lock(inState.mLock);
    for (const auto& [key, file] : inState.mFiles) {
      if (inWanted(file)) candidates.push_back({key, file.mOwner, file.mLastUse});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.mLastUse < b.mLastUse; });
  return candidates;
}

}  // namespace

ZNK::Result FileManager::RegisterOpenFile(IOpenFileOwner* inOwner,
                                          const Pilvart::UTF16String& inPath, uint32_t inIndex,
                                          int32_t inFileCount) {
  if (!inOwner || inFileCount < 0) return ZNK::kGenericFailure;
  State& state = GetState();
  ZNK::InterfaceRef<IOpenFileOwner> owner(inOwner);
  std::lock_guard lock(state.mLock);
  Registration& file = state.mFiles[Key(inOwner, inIndex)];
  state.mOpenFileCount -= file.mFileCount;
  if (!file.mOwner) file.mOwner = std::move(owner);
  file.mPath = inPath;
  file.mFileCount = static_cast<uint64_t>(inFileCount);
  file.mLastUse = ++state.mUseClock;
  state.mOpenFileCount += file.mFileCount;
  return ZNK::kSuccess;
}

void FileManager::TouchOpenFile(IOpenFileOwner* inOwner, uint32_t inIndex) {
  State& state = GetState();
  std::lock_guard lock(state.mLock);
  auto it = state.mFiles.find(Key(inOwner, inIndex));
  if (it != state.mFiles.end()) it->second.mLastUse = ++state.mUseClock;
}

void FileManager::UnregisterOpenFile(IOpenFileOwner* inOwner, uint32_t inIndex) {
  State& state = GetState();
  ZNK::InterfaceRef<IOpenFileOwner> released;  // dropped after the lock
  std::lock_guard lock(state.mLock);
  auto it = state.mFiles.find(Key(inOwner, inIndex));
  if (it == state.mFiles.end()) return;
  released = std::move(it->second.mOwner);
  state.mOpenFileCount -= it->second.mFileCount;
  state.mFiles.erase(it);
}

ZNK::Result FileManager::TryToCloseFileWithoutBlocking(const Pilvart::UTF16String& inPath) {
  State& state = GetState();
  const auto candidates =
      CandidatesByAge(state, [&](const Registration& inFile) { return inFile.mPath == inPath; });
  ZNK::Result busy = ZNK::kSuccess;
  for (const Candidate& candidate : candidates) {
    const int32_t answer = AskToClose(candidate);
    // An owner that unregistered before it was asked may answer that it had nothing open.
    if (answer < 0 && busy >= 0 && state.Contains(candidate.mKey)) busy = answer;
  }
  std::lock_guard lock(state.mLock);
  for (const auto& [key, file] : state.mFiles) {
    if (file.mPath == inPath) return busy < 0 ? busy : ZNK::kGenericFailure;
  }
  return ZNK::kSuccess;
}

size_t FileManager::CloseIdleFiles() {
  State& state = GetState();
  {
    std::lock_guard lock(state.mLock);
    if (state.mOpenFileCount <= state.mLimit) return 0;
  }
  const auto candidates = CandidatesByAge(state, [](const Registration&) { return true; });
  size_t closed = 0;
  for (const Candidate& candidate : candidates) {
    {
      std::lock_guard lock(state.mLock);
      if (state.mOpenFileCount <= state.mLimit) break;
      if (!state.mFiles.contains(candidate.mKey)) continue;
    }
    AskToClose(candidate);
    if (!state.Contains(candidate.mKey)) ++closed;
  }
  return closed;
}

void FileManager::SetOpenFileLimit(uint64_t inLimit) {
  State& state = GetState();
  std::lock_guard lock(state.mLock);
  state.mLimit = inLimit;
}

uint64_t FileManager::GetOpenFileLimit() {
  State& state = GetState();
  std::lock_guard lock(state.mLock);
  return state.mLimit;
}

uint64_t FileManager::GetOpenFileCount() {
  State& state = GetState();
  std::lock_guard lock(state.mLock);
  return state.mOpenFileCount;
}

size_t FileManager::GetRegistrationCount() {
  State& state = GetState();
  std::lock_guard lock(state.mLock);
  return state.mFiles.size();
}

bool FileManager::IsRegistered(const IOpenFileOwner* inOwner, uint32_t inIndex) {
  return GetState().Contains(Key(inOwner, inIndex));
}

}  // namespace MF
