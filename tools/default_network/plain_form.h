#pragma once

#include "netdef_builder.h"
#include "network.h"

namespace default_network {

// The network as it is, with Caffe2's plain CPU operators. Its parameters carry the names and
// layout of the PyTorch twin's state dict.
struct PlainForm {
  caffe2::NetDef ops;
  TensorList parameters;
};

PlainForm build_plain_form(const Network& network);

NetPair plain_nets(const Network& network);

}  // namespace default_network
