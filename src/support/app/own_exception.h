// An exception whose type names the component that throws it, so a handler
// catches exactly that component's failures; Base carries the message.
#pragma once

template <class Owner, class Base>
class OwnException : public Base
{
public:
    using Base::Base;
};
