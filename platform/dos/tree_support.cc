// The red-black tree steps that std::map and std::set call out of line
// (stepping, inserting, erasing), for the DOS build, which links no C++
// library. The tree's header node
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

namespace {

bool IsBlack(const Node* x) { return x == nullptr || x->_M_color == _S_black; }

Node* Leftmost(Node* x) {
  while (x->_M_left != nullptr) x = x->_M_left;
  return x;
}

Node* Rightmost(Node* x) {
  while (x->_M_right != nullptr) x = x->_M_right;
  return x;
}

// Puts `with` (which may be null) where `node` hangs from its parent.
void Replace(Node* node, Node* with, Node*& root) {
  if (node == root) {
    root = with;
  } else if (node == node->_M_parent->_M_left) {
    node->_M_parent->_M_left = with;
  } else {
    node->_M_parent->_M_right = with;
  }
}

}  // namespace

// Unlinks z from the tree and restores the red-black rules; the caller frees
// the returned node (z itself). Leaves are null, so the node that takes the
// removed one's place may be missing: its parent is tracked beside it.
_Rb_tree_node_base* _Rb_tree_rebalance_for_erase(_Rb_tree_node_base* const z,
                                                 _Rb_tree_node_base& header) throw() {
  Node*& root = header._M_parent;
  Node* x = nullptr;         // what moves into the removed place
  Node* x_parent = nullptr;  // its parent
  _Rb_tree_color removed_color = z->_M_color;

  if (z->_M_left != nullptr && z->_M_right != nullptr) {
    // Two children: z's successor y (leftmost of the right subtree, no left
    // child) takes z's place and colour; y's old place loses a node.
    Node* y = Leftmost(z->_M_right);
    removed_color = y->_M_color;
    x = y->_M_right;
    if (y == z->_M_right) {
      x_parent = y;
    } else {
      x_parent = y->_M_parent;
      if (x != nullptr) x->_M_parent = x_parent;
      x_parent->_M_left = x;
      y->_M_right = z->_M_right;
      z->_M_right->_M_parent = y;
    }
    y->_M_left = z->_M_left;
    z->_M_left->_M_parent = y;
    Replace(z, y, root);
    y->_M_parent = z->_M_parent;
    y->_M_color = z->_M_color;
    // z had two children, so it was neither the leftmost nor the rightmost.
  } else {
    x = z->_M_left != nullptr ? z->_M_left : z->_M_right;
    x_parent = z->_M_parent;
    if (x != nullptr) x->_M_parent = x_parent;
    Replace(z, x, root);
    if (header._M_left == z) {
      // z had no left child; the next leftmost is its right subtree's, or
      // its parent (the header itself when the tree is now empty).
      header._M_left = x != nullptr ? Leftmost(x) : x_parent;
    }
    if (header._M_right == z) {
      header._M_right = x != nullptr ? Rightmost(x) : x_parent;
    }
  }

  if (removed_color == _S_black) {
    // x carries an extra black until it is red, the root, or resolved.
    while (x != root && IsBlack(x)) {
      if (x == x_parent->_M_left) {
        Node* w = x_parent->_M_right;  // never null: its side has a black more
        if (w->_M_color == _S_red) {
          w->_M_color = _S_black;
          x_parent->_M_color = _S_red;
          RotateLeft(x_parent, root);
          w = x_parent->_M_right;
        }
        if (IsBlack(w->_M_left) && IsBlack(w->_M_right)) {
          w->_M_color = _S_red;
          x = x_parent;
          x_parent = x_parent->_M_parent;
        } else {
          if (IsBlack(w->_M_right)) {
            w->_M_left->_M_color = _S_black;
            w->_M_color = _S_red;
            RotateRight(w, root);
            w = x_parent->_M_right;
          }
          w->_M_color = x_parent->_M_color;
          x_parent->_M_color = _S_black;
          if (w->_M_right != nullptr) w->_M_right->_M_color = _S_black;
          RotateLeft(x_parent, root);
          break;
        }
      } else {
        Node* w = x_parent->_M_left;
        if (w->_M_color == _S_red) {
          w->_M_color = _S_black;
          x_parent->_M_color = _S_red;
          RotateRight(x_parent, root);
          w = x_parent->_M_left;
        }
        if (IsBlack(w->_M_left) && IsBlack(w->_M_right)) {
          w->_M_color = _S_red;
          x = x_parent;
          x_parent = x_parent->_M_parent;
        } else {
          if (IsBlack(w->_M_left)) {
            w->_M_right->_M_color = _S_black;
            w->_M_color = _S_red;
            RotateLeft(w, root);
            w = x_parent->_M_left;
          }
          w->_M_color = x_parent->_M_color;
          x_parent->_M_color = _S_black;
          if (w->_M_left != nullptr) w->_M_left->_M_color = _S_black;
          RotateRight(x_parent, root);
          break;
        }
      }
    }
    if (x != nullptr) x->_M_color = _S_black;
  }
  return z;
}

}  // namespace std
