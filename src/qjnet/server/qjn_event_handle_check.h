// An event handle that takes part in its server's keep-alive walk: the server
// keeps it in its input-activity and output-activity lists through these links.
#pragma once

#include "qjnet/server/qjn_event_handle.h"

class QJN_event_handle_check;

// One link of a doubly linked activity list; both null while in no list.
struct QJN_activity_link
{
    QJN_event_handle_check* prev = nullptr;
    QJN_event_handle_check* next = nullptr;
};

class QJN_event_handle_check : public QJN_event_handle
{
public:
    QJN_activity_link& input_activity_link() { return input_link_; }
    QJN_activity_link& output_activity_link() { return output_link_; }

protected:
    QJN_event_handle_check(int type, int socket, bool connected) : QJN_event_handle(type, socket, connected) {}

private:
    QJN_activity_link input_link_;
    QJN_activity_link output_link_;
};
