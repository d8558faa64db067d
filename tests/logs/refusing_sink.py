"""An SMTP handler for aiosmtpd that refuses every recipient for good."""


class RefuseRecipients:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        return "550 5.1.1 No such mailbox"
