/*
 * Sets, replaces, removes and looks up one pointer per class number through function pointers, as
 * plug-ins do, then repeats setting and reading from eight threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ClassData/ClassData.h"
#include "SDK/ImporterEntry.h"

namespace {

TEST(ClassData, StoresOnePointerPerClassThroughTheCTable) {
  // Plug-ins reach the functions only through the host's callback table.
  ImpClassDataFuncs funcs = {SetClassData, GetClassData};
  struct {
    SetClassDataFunc set;
    GetClassDataFunc get;
  } table = {funcs.setClassData, funcs.getClassData};

  int first = 1, second = 2;
  EXPECT_EQ(table.get(0x494D5054u), nullptr);
  EXPECT_EQ(table.set(0x494D5054u, &first), 0);
  EXPECT_EQ(table.set(0x57415645u, &second), 0);
  EXPECT_EQ(table.get(0x494D5054u), &first);
  EXPECT_EQ(table.set(0x494D5054u, &second), 0);  // replaces
  EXPECT_EQ(table.get(0x494D5054u), &second);
  EXPECT_EQ(table.set(0x494D5054u, nullptr), 0);  // removes
  EXPECT_EQ(table.get(0x494D5054u), nullptr);
  EXPECT_EQ(table.get(0x57415645u), &second);

  std::vector<std::thread> threads;
  static int slots[8];
  // Each thread has its own number, 100 to 107, and its own slot, so it must read back the pointer
  // it just set while the others change the store.
  for (uint32_t t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) {
        SetClassData(100 + t, &slots[t]);
        ASSERT_EQ(GetClassData(100 + t), &slots[t]);
      }
    });
  for (auto& thread : threads) thread.join();
}

}  // namespace
