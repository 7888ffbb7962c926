#pragma once
// A video node's V4L2 control set, answered in memory: the twin of a camera driven by the
// uvcvideo driver, for code that reaches it through platform::V4l2Io. It holds each control's
// id, type, range, step, default, value and flags, answers VIDIOC_QUERYCTRL, VIDIOC_QUERYMENU,
// VIDIOC_G_EXT_CTRLS and VIDIOC_S_EXT_CTRLS as the driver does (unknown id: EINVAL; a value
// out of range: ERANGE; a read-only control: EACCES), and can be told to fail any ioctl of a
// control with a chosen errno. Writes are recorded.

#include "platform/V4l2UvcTransport.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pravelo::test {

class FakeV4l2Device {
public:
    struct Control {
        std::uint32_t id = 0;
        std::uint32_t type = V4L2_CTRL_TYPE_INTEGER;
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        std::int32_t step = 1;
        std::int32_t defaultValue = 0;
        std::int32_t value = 0;
        std::uint32_t flags = 0;
        std::set<std::uint32_t> menuHoles; // menu entries the driver skips
    };

    explicit FakeV4l2Device(std::string node = "/dev/video0") : node_(std::move(node)) {}

    void add(const Control &control) { controls_[control.id] = control; }
    Control *control(std::uint32_t id)
    {
        const auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : &it->second;
    }
    // Every later `request` about control `id` fails with `error`.
    void failWith(std::uint32_t id, unsigned long request, int error) { errors_[{id, request}] = error; }
    void failOpen(int error) { openError_ = error; }

    int opens() const { return opens_; }
    int closes() const { return closes_; }
    bool isOpen() const { return open_; }
    const std::vector<std::pair<std::uint32_t, std::int32_t>> &writes() const { return writes_; }

    platform::V4l2Io io()
    {
        return {[this](const char *path, int) { return open(path); },
                [this](int fd, unsigned long request, void *argument) { return ioctl(fd, request, argument); },
                [this](int fd) { return close(fd); }};
    }

private:
    static constexpr int kFd = 42;

    int fail(int error)
    {
        errno = error;
        return -1;
    }
    int injected(std::uint32_t id, unsigned long request) const
    {
        const auto it = errors_.find({id, request});
        return it == errors_.end() ? 0 : it->second;
    }

    int open(const char *path)
    {
        if (openError_)
            return fail(openError_);
        if (path != node_)
            return fail(ENOENT);
        ++opens_;
        open_ = true;
        return kFd;
    }
    int close(int fd)
    {
        if (fd != kFd || !open_)
            return fail(EBADF);
        ++closes_;
        open_ = false;
        return 0;
    }

    int ioctl(int fd, unsigned long request, void *argument)
    {
        if (fd != kFd || !open_)
            return fail(EBADF);
        switch (request) {
        case VIDIOC_QUERYCTRL: return queryControl(*static_cast<v4l2_queryctrl *>(argument));
        case VIDIOC_QUERYMENU: return queryMenu(*static_cast<v4l2_querymenu *>(argument));
        case VIDIOC_G_EXT_CTRLS: return extControls(*static_cast<v4l2_ext_controls *>(argument), request, false);
        case VIDIOC_S_EXT_CTRLS: return extControls(*static_cast<v4l2_ext_controls *>(argument), request, true);
        default: return fail(ENOTTY);
        }
    }

    int queryControl(v4l2_queryctrl &query)
    {
        const Control *c = control(query.id);
        if (!c)
            return fail(EINVAL);
        if (const int error = injected(query.id, VIDIOC_QUERYCTRL))
            return fail(error);
        query.type = c->type;
        query.minimum = c->minimum;
        query.maximum = c->maximum;
        query.step = std::uint32_t(c->step);
        query.default_value = c->defaultValue;
        query.flags = c->flags;
        return 0;
    }

    int queryMenu(v4l2_querymenu &menu)
    {
        const Control *c = control(menu.id);
        if (!c || c->type != V4L2_CTRL_TYPE_MENU || std::int64_t(menu.index) < c->minimum ||
            std::int64_t(menu.index) > c->maximum || c->menuHoles.count(menu.index))
            return fail(EINVAL);
        return 0;
    }

    // All or nothing, as the driver checks every control before it applies any.
    int extControls(v4l2_ext_controls &request, unsigned long code, bool set)
    {
        for (std::uint32_t i = 0; i < request.count; ++i) {
            const v4l2_ext_control &entry = request.controls[i];
            const Control *c = control(entry.id);
            int error = !c ? EINVAL : injected(entry.id, code);
            if (!error && set && (c->flags & V4L2_CTRL_FLAG_READ_ONLY))
                error = EACCES;
            if (!error && !set && (c->flags & V4L2_CTRL_FLAG_WRITE_ONLY))
                error = EACCES;
            if (!error && set && (entry.value < c->minimum || entry.value > c->maximum))
                error = ERANGE;
            if (error) {
                request.error_idx = i;
                return fail(error);
            }
        }
        for (std::uint32_t i = 0; i < request.count; ++i) {
            v4l2_ext_control &entry = request.controls[i];
            Control *c = control(entry.id);
            if (set) {
                c->value = entry.value;
                writes_.emplace_back(std::uint32_t(entry.id), std::int32_t(entry.value));
            } else {
                entry.value = c->value;
            }
        }
        return 0;
    }

    std::string node_;
    std::map<std::uint32_t, Control> controls_;
    std::map<std::pair<std::uint32_t, unsigned long>, int> errors_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> writes_;
    int openError_ = 0;
    int opens_ = 0;
    int closes_ = 0;
    bool open_ = false;
};

} // namespace pravelo::test
