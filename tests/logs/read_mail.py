"""Prints a delivered message as JSON: its header names, recipient, subject, note text and
attachments (name, base64 bytes, and the text a mail reader shows by the declared charset), as Python's own MIME parser reads them."""
import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)

body = message.get_body(preferencelist=("plain",))
print(json.dumps({
    "headers": list(message.keys()),
    "to": str(message["to"]),
    "subject": str(message["subject"]),
    "text": body.get_content() if body is not None else None,
    "defects": len(message.defects),
    "attachments": [
        {"filename": part.get_filename(),
         "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
         "charset": part.get_content_charset(),
         "text": part.get_content()}
        for part in message.iter_attachments()
    ],
}))
