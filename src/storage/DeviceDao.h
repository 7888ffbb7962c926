#pragma once
// The cameras the user has connected once, remembered so they can be listed and
// reconnected at the next start: one row of "device_table" each, found by device name.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/RecordBinding.h"
#include "storage/Sqlite.h"

namespace pravelo::storage {

class DatabaseManager;

struct DeviceStorageEntity {
    std::optional<std::int64_t> identifier; // row id; set only on records read from the table
    std::int64_t connectType = 0;           // 1 network, 2 USB
    std::optional<std::string> deviceName;  // the key by which a remembered camera is found
    std::optional<std::string> serial;      // network: the announced device id; USB: the serial code
    std::optional<std::string> ssid;        // the Wi-Fi network the camera reported
    std::optional<std::string> ip;          // network: host of the control connection
    std::int64_t port = -1;                 // network: port of the control connection
    DateTime createTime = now();
    std::int64_t directorTime = 30; // director dwell time
    std::int64_t directorOpen = 1;  // 1 when the camera takes part in director switching

    // The identifier for callers that cannot hold an optional: -1 when absent.
    std::int64_t ocID() const { return identifier.value_or(-1); }
    void setOcID(std::int64_t value) { identifier = value; }

    static const RecordBinding<DeviceStorageEntity> &binding();
    bool operator==(const DeviceStorageEntity &) const = default;
};

class DeviceDao {
public:
    static constexpr const char *kTableName = "device_table";

    explicit DeviceDao(DatabaseManager &database);

    // No operation throws or reports an error: failures are logged and give the empty result.

    // Stores a camera whose name is not stored yet; a stored name is left as it is. The new
    // row id is not copied back into the record.
    void insertWithDevice(const DeviceStorageEntity &device);
    // All or nothing; a record whose id or name is stored replaces that row.
    void insertArrayWithDevices(const std::vector<DeviceStorageEntity> &devices);
    // The row with the record's device name.
    void deleteWithDevice(const DeviceStorageEntity &device);
    // Every column of the row with the record's identifier.
    void updateWithDevice(const DeviceStorageEntity &device);
    std::vector<DeviceStorageEntity> queryAll();
    std::optional<DeviceStorageEntity> queryWithName(const std::string &name);

    const std::string &tableName() const { return tableName_; }

private:
    const std::string tableName_ = kTableName;
    const std::shared_ptr<Database> db_;
};

} // namespace pravelo::storage
