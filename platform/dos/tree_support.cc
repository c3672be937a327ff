// The red-black tree steps that std::map and std::set call out of line,
// for the DOS build, which links no C++ library. The tree's header node
// holds the root (parent), the leftmost (left) and rightmost (right) nodes;
// the root's parent is the header.

#include <map>

namespace std {
namespace {

using Node = _Rb_tree_node_base;

void RotateLeft(Node* x, Node*& root) {
  Node* y = x->_M_right;
  x->_M_right = y->_M_left;
  if (y->_M_left != nullptr) y->_M_left->_M_parent = x;
  y->_M_parent = x->_M_parent;
  if (x == root) {
    root = y;
  } else if (x == x->_M_parent->_M_left) {
    x->_M_parent->_M_left = y;
  } else {
    x->_M_parent->_M_right = y;
  }
  y->_M_left = x;
  x->_M_parent = y;
}

void RotateRight(Node* x, Node*& root) {
  Node* y = x->_M_left;
  x->_M_left = y->_M_right;
  if (y->_M_right != nullptr) y->_M_right->_M_parent = x;
  y->_M_parent = x->_M_parent;
  if (x == root) {
    root = y;
  } else if (x == x->_M_parent->_M_right) {
    x->_M_parent->_M_right = y;
  } else {
    x->_M_parent->_M_left = y;
  }
  y->_M_right = x;
  x->_M_parent = y;
}

Node* Increment(Node* x) {
  if (x->_M_right != nullptr) {
    x = x->_M_right;
    while (x->_M_left != nullptr) x = x->_M_left;
    return x;
  }
  Node* y = x->_M_parent;
  while (x == y->_M_right) {
    x = y;
    y = y->_M_parent;
  }
  // Past the rightmost node the walk ends at the header.
  return x->_M_right != y ? y : x;
}

Node* Decrement(Node* x) {
  // The header (red, its parent's parent is itself) steps to the rightmost.
  if (x->_M_color == _S_red && x->_M_parent->_M_parent == x) return x->_M_right;
  if (x->_M_left != nullptr) {
    Node* y = x->_M_left;
    while (y->_M_right != nullptr) y = y->_M_right;
    return y;
  }
  Node* y = x->_M_parent;
  while (x == y->_M_left) {
    x = y;
    y = y->_M_parent;
  }
  return y;
}

}  // namespace

_Rb_tree_node_base* _Rb_tree_increment(_Rb_tree_node_base* x) throw() { return Increment(x); }
const _Rb_tree_node_base* _Rb_tree_increment(const _Rb_tree_node_base* x) throw() {
  return Increment(const_cast<Node*>(x));
}
_Rb_tree_node_base* _Rb_tree_decrement(_Rb_tree_node_base* x) throw() { return Decrement(x); }
const _Rb_tree_node_base* _Rb_tree_decrement(const _Rb_tree_node_base* x) throw() {
  return Decrement(const_cast<Node*>(x));
}

void _Rb_tree_insert_and_rebalance(const bool insert_left, _Rb_tree_node_base* x,
                                   _Rb_tree_node_base* p, _Rb_tree_node_base& header) throw() {
  x->_M_parent = p;
  x->_M_left = nullptr;
  x->_M_right = nullptr;
  x->_M_color = _S_red;
  if (insert_left) {
    p->_M_left = x;  // the header's left is the leftmost: an empty tree's too
    if (p == &header) {
      header._M_parent = x;
      header._M_right = x;
    } else if (p == header._M_left) {
      header._M_left = x;
    }
  } else {
    p->_M_right = x;
    if (p == header._M_right) header._M_right = x;
  }

  Node*& root = header._M_parent;
  while (x != root && x->_M_parent->_M_color == _S_red) {
    Node* grandparent = x->_M_parent->_M_parent;
    if (x->_M_parent == grandparent->_M_left) {
      Node* uncle = grandparent->_M_right;
      if (uncle != nullptr && uncle->_M_color == _S_red) {
        x->_M_parent->_M_color = _S_black;
        uncle->_M_color = _S_black;
        grandparent->_M_color = _S_red;
        x = grandparent;
      } else {
        if (x == x->_M_parent->_M_right) {
          x = x->_M_parent;
          RotateLeft(x, root);
        }
        x->_M_parent->_M_color = _S_black;
        grandparent->_M_color = _S_red;
        RotateRight(grandparent, root);
      }
    } else {
      Node* uncle = grandparent->_M_left;
      if (uncle != nullptr && uncle->_M_color == _S_red) {
        x->_M_parent->_M_color = _S_black;
        uncle->_M_color = _S_black;
        grandparent->_M_color = _S_red;
        x = grandparent;
      } else {
        if (x == x->_M_parent->_M_left) {
          x = x->_M_parent;
          RotateRight(x, root);
        }
        x->_M_parent->_M_color = _S_black;
        grandparent->_M_color = _S_red;
        RotateLeft(grandparent, root);
      }
    }
  }
  root->_M_color = _S_black;
}

}  // namespace std
