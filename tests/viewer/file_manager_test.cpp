/*
 * Checks that FileManager::instance() keeps returning one parentless object and that its three
 * download signals reach connected lambdas in the order they are emitted.
 */
#include "viewer/playback/file_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FileManagerTest, OneInstanceCarriesTheThreeDownloadSignals) {
  Pemtor::FileManager* fileManager = Pemtor::FileManager::instance();
  ASSERT_NE(fileManager, nullptr);
  EXPECT_EQ(Pemtor::FileManager::instance(), fileManager);
  EXPECT_EQ(fileManager->parent(), nullptr);

  std::vector<long> seen;
  // Declared after seen, so it is destroyed first and takes the connections with it; the file
  // manager outlives the test.
  QObject receiver;
  QObject::connect(fileManager, &Pemtor::FileManager::startedDownload, &receiver,
                   [&](const QString&, const QString&, long length) { seen.push_back(length); });
  QObject::connect(fileManager, &Pemtor::FileManager::blockDownloaded, &receiver,
                   [&](long downloaded) { seen.push_back(downloaded); });
  // Negated to tell the end from a block: the totals 3, 2, 3 are stored as 3, 2, -3.
  QObject::connect(fileManager, &Pemtor::FileManager::stoppedDownload, &receiver,
                   [&](bool, long downloaded) { seen.push_back(-downloaded); });
  emit fileManager->startedDownload("7", "/tmp/7.rrtp", 3);
  emit fileManager->blockDownloaded(2);
  emit fileManager->stoppedDownload(true, 3);
  EXPECT_EQ(seen, (std::vector<long>{3, 2, -3}));
}

}  // namespace
